// The built program and logind (python-dbusmock's, on the tests' private system bus):
// the locks that keep the computer awake while the column runs, and a run without them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_logind.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/trace_pulses.h"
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

// A sleep that comes in the middle of a pulse: the valve is shut and the state saved
// with the open time at 0 before the program lets the computer sleep; after the wake
// the ticks come back by themselves, and the valve pulses again from the next cycle
// boundary on, not before.
TEST(SleepProgramTest, ASleepDuringAPulseShutsTheValveFirstAndThePulsesComeBackAtTheNextBoundary) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const fs::path trace = dir / "trace.txt";
    const fs::path state = dir / "mytunes.log";
    const fs::path log = dir / "mylog.log";
    ASSERT_TRUE(WaitFor([] { return LockModesHeldBy("otbor").empty(); }, 10s));
    CopyFilesWhenADelayLockIsReleased({trace, state, log});
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    WriteSensorFileOnceStarted(dir);
    const bool locked = WaitFor(
        [] { return LockModesHeldBy("otbor") == std::vector<std::string>{"block", "delay"}; }, 20s);
    const bool pulsing = locked && WaitFor([&] { return ReadFile(trace).ends_with(" 1\n"); }, 25s);
    if (pulsing) EmitPrepareForSleep(true);
    const bool released = pulsing && WaitFor([&] { return fs::exists(fs::path(log) += ".at-release"); }, 10s);
    const std::string traceAtRelease = ReadFile(fs::path(trace) += ".at-release");
    const std::string stateAtRelease = ReadFile(fs::path(state) += ".at-release");
    const std::string logAtRelease = ReadFile(fs::path(log) += ".at-release");
    const std::size_t pulsesBefore = TracePulses(ReadFile(trace)).size();

    WriteSensorFile(dir);  // the boundary after the wake reads fresh temperatures
    if (released) EmitPrepareForSleep(false);
    // The wake falls in a cycle's second period at the latest, so the next boundary is
    // five periods (12.5 s) away or more.
    std::this_thread::sleep_for(10s);
    const std::size_t pulsesBeforeTheBoundary = TracePulses(ReadFile(trace)).size();
    const bool pulsedAgain =
        released && WaitFor([&] { return TracePulses(ReadFile(trace)).size() > pulsesBefore; }, 15s);
    int status = -1;
    const bool exited = Terminate(pid, status);
    ResetLogind();

    ASSERT_TRUE(pulsing) << ProgramStderr(dir);
    ASSERT_TRUE(released) << "the delay lock was not given back";
    EXPECT_TRUE(traceAtRelease.ends_with(" 0\n")) << "the valve was open: " << traceAtRelease;
    const std::vector<std::string> saved = Split(stateAtRelease, "\r\n");
    ASSERT_EQ(saved.size(), 13u) << stateAtRelease;
    EXPECT_EQ(saved[6], "0") << "the saved open time";
    const std::vector<std::string> records = Split(logAtRelease, "\r\n");
    ASSERT_EQ(records.size(), 3u) << "the start, the boundary and the sleep";
    EXPECT_EQ(records.back().substr(7 * 14, 4), "0000") << records.back();

    EXPECT_EQ(pulsesBeforeTheBoundary, pulsesBefore) << ReadFile(trace);
    EXPECT_TRUE(pulsedAgain) << "no pulse after the wake: " << ReadFile(trace);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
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
