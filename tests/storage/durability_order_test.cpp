// What the program promises, that after a power cut the state file is the old or the new
// one, whole, and the log ends in whole records, rests on the order of the calls that
// reach the disk; a killed process cannot show it, since its data stay in the page cache.
// So the calls of a real save are recorded and their order checked.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/file_contents.h"
#include "tests/support/sanitizer_options.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Runs one save in `directory` with the recorder preloaded (of a sensor file's read
// position, when `what` says so); gives the exit status.
int SaveRecorded(const fs::path& directory, const fs::path& record, const char* what = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("LD_PRELOAD", OTBOR_CALL_RECORDER, 1);
        // AddressSanitizer's runtime wants to be the first library loaded, and the
        // recorder comes before it.
        testing::AddSanitizerOption("verify_asan_link_order=0");
        ::setenv("OTBOR_RECORD_UNDER", directory.c_str(), 1);
        ::setenv("OTBOR_RECORD_TO", record.c_str(), 1);
        ::execl(OTBOR_SAVE_ONCE, "otbor_save_once", directory.c_str(), what,
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A log cut by a power cut gets its line end in the record's own write, so that a
// power cut never leaves a line end without the record it was written for.
TEST(DurabilityOrderTest, ASaveFlushesEachFileBeforeItCounts) {
    const std::vector<std::string> calls = {
        // the state file
        "open .",
        "open mytunes.log.tmp",
        "write mytunes.log.tmp",
        "fsync mytunes.log.tmp",
        "rename mytunes.log.tmp mytunes.log",
        "fsync .",
        // the log record
        "open mylog.log",
        "write mylog.log",
        "fsync mylog.log",
    };
    for (const std::string earlier : {"earlier record\r\n", "earlier rec"}) {
        const testing::ScratchDirectory scratch;
        const fs::path directory = fs::canonical(scratch.Path()) / "work";
        fs::create_directory(directory);
        const fs::path record = scratch / "calls.txt";
        testing::WriteFile(directory / "mylog.log", earlier);

        ASSERT_EQ(SaveRecorded(directory, record), 0) << earlier;
        EXPECT_EQ(Lines(testing::ReadFile(record)), calls) << earlier;
        EXPECT_TRUE(testing::ReadFile(directory / "mylog.log").starts_with(earlier));
    }
}

// A restart must find the old position or the new one, never a part of it.
TEST(DurabilityOrderTest, ASensorPositionIsReplacedLikeTheStateFile) {
    const testing::ScratchDirectory scratch;
    const fs::path directory = fs::canonical(scratch.Path()) / "work";
    fs::create_directory(directory);
    const fs::path record = scratch / "calls.txt";

    ASSERT_EQ(SaveRecorded(directory, record, "--sensor-position"), 0);
    const std::vector<std::string> calls = {
        "open .",
        "open sensor-position.txt.tmp",
        "write sensor-position.txt.tmp",
        "fsync sensor-position.txt.tmp",
        "rename sensor-position.txt.tmp sensor-position.txt",
        "fsync .",
    };
    EXPECT_EQ(Lines(testing::ReadFile(record)), calls);
}

// A position forgotten must stay forgotten after a power cut, as a position saved stays
// saved.
TEST(DurabilityOrderTest, ASensorPositionIsRemovedWithTheDirectoryFlushed) {
    const testing::ScratchDirectory scratch;
    const fs::path directory = fs::canonical(scratch.Path()) / "work";
    fs::create_directory(directory);
    const fs::path record = scratch / "calls.txt";
    testing::WriteFile(directory / "sensor-position.txt", "kept before\n");

    ASSERT_EQ(SaveRecorded(directory, record, "--no-sensor-position"), 0);
    const std::vector<std::string> calls = {
        "open .",
        "remove sensor-position.txt",
        "fsync .",
    };
    EXPECT_EQ(Lines(testing::ReadFile(record)), calls);
    EXPECT_FALSE(fs::exists(directory / "sensor-position.txt"));
}

}  // namespace
}  // namespace otbor
