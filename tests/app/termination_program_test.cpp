// The built program asked to end by a signal while it starts, before its window is up:
// the valve stays closed, the exit is clean, and a state not yet loaded is not saved;
// and with its window up on a machine busy on every core, an ordinary end every time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "controller/control_state.h"
#include "storage/state_file.h"
#include "tests/app/program_under_test.h"
#include "tests/support/busy_cores.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/private_x_server.h"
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

// The close destroys the window, and the event of its end comes in while the event loop
// still turns (more often when the program waits for a core): it must not be taken for
// another program's destruction of it. Several programs on one display end at once, in
// rounds, every core busy.
TEST(TerminationUnderLoadTest, SigtermEndsTheProgramWithZeroAndNoWordOfAnotherProgram) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const PrivateXServer server = StartXServer();
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";
    constexpr int kRounds = 15;
    constexpr int kPrograms = 8;
    const BusyCores busy;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<ScratchDirectory>> dirs;
        std::vector<pid_t> programs;
        for (int i = 0; i < kPrograms; ++i) {
            dirs.push_back(std::make_unique<ScratchDirectory>());
            programs.push_back(StartProgram(dirs.back()->Path(), server.display.c_str()));
        }
        // Its status file is first written on the event loop's first turn, the window shown.
        for (const auto& dir : dirs) {
            EXPECT_TRUE(WaitFor([&] { return fs::exists(*dir / "status.json"); }, 30s)) << ProgramStderr(dir->Path());
        }
        for (const pid_t pid : programs) kill(pid, SIGTERM);
        for (int i = 0; i < kPrograms; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", program " + std::to_string(i));
            const fs::path& dir = dirs[i]->Path();
            int status = -1;
            ASSERT_TRUE(WaitForExit(programs[i], status));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                        << ProgramStderr(dir);
            EXPECT_EQ(ProgramStderr(dir).find("уничтожено"), std::string::npos) << ProgramStderr(dir);
            EXPECT_TRUE(ReadFile(dir / "trace.txt").ends_with(" 0\n")) << ReadFile(dir / "trace.txt");
        }
    }
    StopHelper(server.pid);
}

}  // namespace
}  // namespace otbor::testing
