// The one way to open a file for appending: a regular file, or one created anew, and
// nothing else, each refusal an error code that says why.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/appended_file.h"
#include "devices/system_error_text.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

// Each case puts something in a folder and names the file to open.
TEST(AppendedFileTest, OnlyARegularFileIsAppendedTo) {
    const struct {
        const char* what;
        std::function<fs::path(const fs::path& folder)> place;
        const char* said;      // empty when opened
        const char* appended;  // what the file then reads, through a link its target
    } cases[] = {
        {"nothing: created", [](const fs::path& d) { return d / "file"; }, "", "line\n"},
        {"a file",
         [](const fs::path& d) {
             WriteFile(d / "file", "old\n");
             return d / "file";
         },
         "", "old\nline\n"},
        {"a link to a file",
         [](const fs::path& d) {
             WriteFile(d / "file.real", "old\n");
             fs::create_symlink("file.real", d / "file");
             return d / "file";
         },
         "это символическая ссылка, а в свой файл программа по ссылке не пишет", "old\n"},
        {"a link to nothing",
         [](const fs::path& d) {
             fs::create_symlink("file.real", d / "file");
             return d / "file";
         },
         "это символическая ссылка, а в свой файл программа по ссылке не пишет", ""},
        {"a device", [](const fs::path&) { return fs::path("/dev/null"); }, "это устройство, а не обычный файл", ""},
        {"a pipe",
         [](const fs::path& d) {
             ::mkfifo((d / "file").c_str(), 0600);
             return d / "file";
         },
         "это канал (FIFO), а не обычный файл", ""},
        {"a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "file");
             return d / "file";
         },
         "это каталог", ""},
        {"a path through a file",
         [](const fs::path& d) {
             WriteFile(d / "plain", "");
             return d / "plain" / "file";
         },
         "часть пути не является каталогом", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDirectory directory;
        const fs::path file = c.place(directory.Path());
        const AppendedFile opened = OpenForAppending(AT_FDCWD, file, O_WRONLY, 0644);
        EXPECT_EQ(opened.error ? SystemErrorText(opened.error) : "", c.said);
        EXPECT_EQ(opened.descriptor >= 0, !opened.error);
        if (opened.descriptor >= 0) {
            EXPECT_EQ(::write(opened.descriptor, "line\n", 5), 5);
            ::close(opened.descriptor);
        }
        // Whatever a link leads to is never written, nor created.
        const fs::path target = fs::is_symlink(file) ? directory / "file.real" : file;
        if (fs::is_regular_file(target) || !fs::exists(target)) {
            EXPECT_EQ(ReadFile(target), c.appended);
        }
    }
}

}  // namespace
}  // namespace otbor
