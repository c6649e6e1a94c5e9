// The built program with files in its directories that are not what they seem: a pipe
// where the logger's pressure, the operator's settings, the state and the sensor file's
// read position lie. It starts, ticks every period, says once why it reads none of them,
// saves its state in place of the pipe, and ends on SIGTERM as ever. A pipe that is never
// read where its process log lies is never written into: the program shows a failed save.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/status_file.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/full_pipe.h"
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

TEST(OddFilesProgramTest, PipesInPlaceOfItsFilesNeitherBlockNorStopTheTicks) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    for (const char* name : {"pressure.txt", "settings.txt", "mytunes.log", "sensor-position.txt"}) {
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0) << name;
    }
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
    const auto notRead = [&](const char* name, const char* consequence) {
        return "otbor: " + (dir / name).string() + " не читается: это канал (FIFO), а не обычный файл; " +
               consequence + "\n";
    };
    for (const std::string& line :
         {notRead("pressure.txt", "давление из него не берётся"),
          notRead("mytunes.log", "уставки взяты по умолчанию и сохраняются на его место"),
          notRead("sensor-position.txt", "файл датчиков читается целиком"),
          "otbor: Файл настроек " + (dir / "settings.txt").string() +
              " не читается как настройки (это канал (FIFO), а не обычный файл) и перенесён в " +
              (dir / "settings.txt.bad").string()}) {
        EXPECT_EQ(Times(said, line), 1) << line << "\n" << said;
    }
    EXPECT_EQ(Split(ReadFile(dir / "mytunes.log"), "\r\n").size(), 13u);
}

// Its first record would wait for good in a write into the pipe, and with it the window,
// the ticks and the end. The end's status says that the last save failed.
TEST(OddFilesProgramTest, APipeInPlaceOfItsLogIsNeverWrittenIntoAndShownAsAFailedSave) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    FullPipe log(dir / "mylog.log");
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    // Past the first boundary, whose record is the first the start does not write.
    const bool ticked = WaitFor([&] { return Split(ReadFile(dir / "trace.txt"), "\n").size() >= 9; }, 40s);
    const std::optional<StatusSnapshot> shown = ReadStatusFile(dir);
    int status = -1;
    const bool exited = Terminate(pid, status);

    ASSERT_TRUE(ticked) << ReadFile(dir / "trace.txt") << ProgramStderr(dir);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_FALSE(log.WrittenInto());
    ASSERT_TRUE(shown);
    const auto save = std::ranges::find(shown->problems, std::string("Ошибка сохранения"), &StatusProblem::text);
    ASSERT_NE(save, shown->problems.end());
    EXPECT_EQ(save->colour, "red");
    EXPECT_NE(save->detail.find("журнал mylog.log: это канал (FIFO), а не обычный файл"), std::string::npos)
        << save->detail;
}

}  // namespace
}  // namespace otbor::testing
