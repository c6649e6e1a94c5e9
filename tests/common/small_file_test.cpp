// The one reader of small files: it reads a regular file whole up to its bound, and
// refuses, with its reason, whatever else stands in the file's place.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/refusal_once.h"
#include "common/small_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;
using testing::WriteFile;

constexpr std::size_t kBound = 16;

TEST(SmallFileTest, ARegularFileIsReadWholeAndAnythingElseIsRefusedWithItsReason) {
    const struct {
        const char* what;
        std::function<void(const fs::path& file)> place;
        Links links;
        FileOutcome outcome;
        std::string text;     // read
        std::string refusal;  // said
    } cases[] = {
        {"a file", [](const fs::path& f) { WriteFile(f, "1013.25 17\n"); }, Links::kRefuse,
         FileOutcome::kRead, "1013.25 17\n", ""},
        {"a file of its bound", [](const fs::path& f) { WriteFile(f, std::string(kBound, 'x')); },
         Links::kRefuse, FileOutcome::kRead, std::string(kBound, 'x'), ""},
        {"an empty file", [](const fs::path& f) { WriteFile(f, ""); }, Links::kRefuse,
         FileOutcome::kRead, "", ""},
        {"nothing", [](const fs::path&) {}, Links::kRefuse, FileOutcome::kMissing, "", ""},
        {"a file beyond its bound", [](const fs::path& f) { WriteFile(f, std::string(kBound + 1, 'x')); },
         Links::kRefuse, FileOutcome::kTooLarge, "", "файл слишком велик: больше 16 байт, а таким он не бывает"},
        {"a pipe without a writer", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, Links::kRefuse,
         FileOutcome::kNotRegular, "", "это канал (FIFO), а не обычный файл"},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, Links::kRefuse,
         FileOutcome::kNotRegular, "", "это каталог, а не обычный файл"},
        {"a link to /dev/zero, followed", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         Links::kFollow, FileOutcome::kNotRegular, "", "это устройство, а не обычный файл"},
        {"a link to /dev/zero, refused", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         Links::kRefuse, FileOutcome::kLink, "",
         "это символическая ссылка, а свой файл программа по ссылке не читает"},
        {"a link to a file, followed",
         [](const fs::path& f) {
             WriteFile(f.string() + ".real", "real\n");
             fs::create_symlink(f.filename().string() + ".real", f);
         },
         Links::kFollow, FileOutcome::kRead, "real\n", ""},
        {"a link to a file, refused",
         [](const fs::path& f) {
             WriteFile(f.string() + ".real", "real\n");
             fs::create_symlink(f.filename().string() + ".real", f);
         },
         Links::kRefuse, FileOutcome::kLink, "",
         "это символическая ссылка, а свой файл программа по ссылке не читает"},
        {"a link to nothing, followed", [](const fs::path& f) { fs::create_symlink("gone", f); },
         Links::kFollow, FileOutcome::kMissing, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDirectory directory;
        const fs::path file = directory / "file.txt";
        c.place(file);
        const SmallFile read = ReadSmallFile(file, kBound, c.links);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.text, c.text);
        EXPECT_EQ(read.Refusal(), c.refusal);
    }
}

// The file is asked of its type and size before a byte is read: a device would
// otherwise be opened (and /dev/zero read to the bound).
TEST(SmallFileTest, ADeviceIsNeverOpened) {
    const RegularFile opened = OpenRegularFile("/dev/null", Links::kFollow);
    EXPECT_EQ(opened.outcome, FileOutcome::kNotRegular);
    EXPECT_EQ(opened.descriptor, -1);
    EXPECT_TRUE(S_ISCHR(opened.status.st_mode));
}

TEST(SmallFileTest, APathThroughAFileIsAMissingFile) {
    const ScratchDirectory directory;
    WriteFile(directory / "file", "");
    const SmallFile read = ReadSmallFile(directory / "file" / "inside", kBound, Links::kRefuse);
    EXPECT_TRUE(read.Missing());
    EXPECT_EQ(read.Refusal(), "");
}

// Each refusal is said when it begins; said again only after a read in between, or for
// another reason.
TEST(RefusalOnceTest, ARefusalIsSaidWhenItBegins) {
    const struct {
        std::string refusal;
        std::optional<std::string> said;
    } reads[] = {
        {"", std::nullopt},    {"канал", "канал"},     {"канал", std::nullopt},
        {"", std::nullopt},    {"канал", "канал"},     {"каталог", "каталог"},
        {"каталог", std::nullopt}, {"", std::nullopt}, {"", std::nullopt},
    };
    RefusalOnce once;
    int number = 0;
    for (const auto& read : reads) {
        SCOPED_TRACE("read " + std::to_string(++number));
        EXPECT_EQ(once.Note(read.refusal), read.said);
    }
}

}  // namespace
}  // namespace otbor
