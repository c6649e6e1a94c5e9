// The built program with files in its directories that are not what they seem: a pipe
// where the logger's pressure and the operator's settings lie. It starts, ticks every
// period, says once why it reads neither, and ends on SIGTERM as ever.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int Times(const std::string& text, const std::string& part) {
    int times = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++times;
    return times;
}

TEST(OddFilesProgramTest, APipeAtThePressureAndTheSettingsNeitherBlocksNorStopsTheTicks) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    ASSERT_EQ(::mkfifo((dir / "pressure.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "settings.txt").c_str(), 0600), 0);
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    // The start's two closed writes, then one a period: three periods ticked.
    const bool ticked = WaitFor([&] { return Split(ReadFile(dir / "trace.txt"), "\n").size() >= 5; }, 30s);
    int status = -1;
    const bool exited = Terminate(pid, status);

    ASSERT_TRUE(ticked) << ReadFile(dir / "trace.txt") << ProgramStderr(dir);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string said = ProgramStderr(dir);
    EXPECT_EQ(Times(said, "otbor: " + (dir / "pressure.txt").string() +
                              " не читается: это канал (FIFO), а не обычный файл; давление из него не берётся\n"),
              1)
        << said;
    EXPECT_EQ(Times(said, "otbor: " + (dir / "settings.txt").string() +
                              " не читается: это канал (FIFO), а не обычный файл; настройки взяты по умолчанию\n"),
              1)
        << said;
}

}  // namespace
}  // namespace otbor::testing
