// The password is the file's first line without its line end, whichever the editor wrote.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <variant>

#include "mqtt/password_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace {

using otbor::mqtt::ReadPasswordFile;
using otbor::testing::ScratchDirectory;
using otbor::testing::WriteFile;

TEST(PasswordFileTest, ThePasswordIsTheFirstLineWithoutItsLineEnd) {
    const struct {
        const char* text;
        const char* password;
    } cases[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {"s3cret", "s3cret"},
        {"s3cret\r\nsecond line\r\n", "s3cret"},
        {"with blanks inside \n", "with blanks inside "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ScratchDirectory directory;
        const auto file = directory / "password";
        WriteFile(file, c.text);
        ::chmod(file.c_str(), 0600);
        const auto password = ReadPasswordFile(file);
        ASSERT_EQ(password.index(), 0u) << std::get<1>(password);
        EXPECT_EQ(std::get<0>(password), c.password);
    }
}

}  // namespace
