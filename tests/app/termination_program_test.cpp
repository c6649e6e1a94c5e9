// The built program asked to end by a signal while it starts, before its window is up:
// the valve stays closed, the exit is clean, and a state not yet loaded is not saved.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "controller/control_state.h"
#include "storage/state_file.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Signal {
    int number;
    const char* name;
};

void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }

class StartupSignalTest : public ::testing::TestWithParam<Signal> {
protected:
    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
};

INSTANTIATE_TEST_SUITE_P(Signals, StartupSignalTest,
                         ::testing::Values(Signal{SIGTERM, "SIGTERM"}, Signal{SIGINT, "SIGINT"},
                                           Signal{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<Signal>& info) {
                             return std::string(info.param.name);
                         });

// The signal waits from the program's first instruction on (blocked and pending across
// the exec, as if it had come at that very moment), so it is found after the port has
// been opened and before the state has been read.
TEST_P(StartupSignalTest, ASignalBeforeTheStateIsLoadedEndsCleanlyWithTheFilesAsTheyWere) {
    ControlState saved;
    saved.ml = "123.45";
    ASSERT_FALSE(SaveAndLog(saved, dir_));
    const std::string state = ReadFile(dir_ / kStateFileName);
    const std::string log = ReadFile(dir_ / kLogFileName);
    const int signal = GetParam().number;
    const pid_t pid = StartProgram(dir_, nullptr, {}, [signal] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        raise(signal);
    });
    int status = -1;
    ASSERT_TRUE(WaitForExit(pid, status)) << "the signal was never taken";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string trace = ReadFile(dir_ / "trace.txt");
    const auto writes = Split(trace, "\n");
    ASSERT_EQ(writes.size(), 1u) << trace;
    EXPECT_TRUE(writes[0].ends_with(" 0")) << "the valve was not written closed: " << trace;
    EXPECT_EQ(ReadFile(dir_ / kStateFileName), state);
    EXPECT_EQ(ReadFile(dir_ / kLogFileName), log);
}

// Sent the moment the port is open (its first write, the closed valve, is in the trace):
// the program is still connecting to the display or building its window.
TEST_P(StartupSignalTest, ASignalAsSoonAsThePortIsOpenClosesTheValveAndEndsWithZero) {
    const pid_t pid = StartProgram(dir_);
    ASSERT_GT(pid, 0);
    const bool opened = WaitFor([&] { return !ReadFile(dir_ / "trace.txt").empty(); }, 20s);
    kill(pid, GetParam().number);
    int status = -1;
    ASSERT_TRUE(opened) << ProgramStderr(dir_);
    ASSERT_TRUE(WaitForExit(pid, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(ReadFile(dir_ / "trace.txt").ends_with(" 0\n")) << ReadFile(dir_ / "trace.txt");
}

}  // namespace
}  // namespace otbor::testing
