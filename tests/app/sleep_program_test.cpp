// The built program and logind (python-dbusmock's, on the tests' private system bus):
// the locks that keep the computer awake while the column runs, and a run without them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/private_logind.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// logind's locks last as long as the program, and its shutdown ends the program as a
// close does.
TEST(SleepProgramTest, TheProgramHoldsItsSleepLocksUntilALogindShutdownEndsIt) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    ASSERT_TRUE(WaitFor([] { return LockModesHeldBy("otbor").empty(); }, 10s));
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    const bool locked = WaitFor(
        [] { return LockModesHeldBy("otbor") == std::vector<std::string>{"block", "delay"}; }, 20s);
    if (locked) EmitPrepareForShutdown(true);
    int status = -1;
    const bool exited = WaitForExit(pid, status);

    ASSERT_TRUE(locked) << ProgramStderr(dir);
    ASSERT_TRUE(exited) << "a shutdown did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 2u);  // the start and the close
    EXPECT_TRUE(WaitFor([] { return LockModesHeldBy("otbor").empty(); }, 10s));
}

TEST(SleepProgramTest, WithoutASystemBusTheProgramRunsAndSaysTheComputerMaySleep) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const std::string noBus = "unix:path=" + (dir / "no-bus").string();
    const pid_t pid = StartProgram(
        dir, nullptr, {}, [&] { setenv("DBUS_SYSTEM_BUS_ADDRESS", noBus.c_str(), 1); });
    ASSERT_GT(pid, 0);
    const std::string told = "otbor: компьютер может уснуть во время работы: нет связи с "
                             "системной шиной D-Bus; запретите сон в настройках электропитания";
    const bool shown = WaitFor([&] { return ProgramStderr(dir).find(told) != std::string::npos; }, 20s);
    const bool running = StillRunning(pid);
    int status = -1;
    const bool exited = Terminate(pid, status);

    ASSERT_TRUE(shown) << ProgramStderr(dir);
    EXPECT_TRUE(running);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::vector<std::string> problems = ProblemLines(dir);
    EXPECT_EQ(std::count(problems.begin(), problems.end(), told), 1) << ProgramStderr(dir);
    EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 2u);
}

}  // namespace
}  // namespace otbor::testing
