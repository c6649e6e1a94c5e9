// The built program killed (SIGKILL) in the middle of a pulse: the guard it started writes
// the valve's port closed, on every kind of port it guards, and leaves the port free for
// the next start; an orderly end leaves the port as the program left it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "devices/device_lock.h"
#include "devices/trace_line.h"
#include "devices/valve_outputs.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/process_threads.h"
#include "tests/support/sanitizer_options.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/simulated_gpio_chip.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kGuard[] = "otbor-guard";

class CrashGuardTest : public ::testing::Test {
protected:
    // Starts the program on `port`, with the readings that open the valve at the first
    // boundary written once it has set aside what the sensor file held at its start.
    pid_t StartToPulse(const std::string& port, const std::function<void()>& inChild = {}) {
        WriteSensorFile(dir_);
        const pid_t pid = StartProgram(dir_, nullptr, {"--port", port}, inChild);
        EXPECT_TRUE(WaitFor([&] { return !fs::exists(dir_ / "temp.txt"); }, 20s));
        WriteSensorFile(dir_);
        return pid;
    }

    // Kills the program, giving the port as the program left it, read while it is
    // stopped: the guard may write the moment it is dead.
    static std::string StopAndKill(pid_t pid, const std::function<std::string()>& history) {
        kill(pid, SIGSTOP);
        waitpid(pid, nullptr, WUNTRACED);
        const std::string leftBehind = history();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return leftBehind;
    }

    // Starts the program on `port`, kills it as soon as `history` (the port as the test
    // reads it) shows the valve open, and waits for the guard to end; gives the port as
    // the program left it.
    std::string KillMidPulse(const std::string& port, const std::function<std::string()>& history,
                             const std::function<bool(const std::string&)>& open,
                             const std::function<void()>& inChild = {}) {
        const pid_t pid = StartToPulse(port, inChild);
        const bool pulsing = WaitFor([&] { return open(history()); }, 25s);
        const pid_t guard = ChildNamed(pid, kGuard);
        const std::string leftBehind = StopAndKill(pid, history);
        EXPECT_TRUE(pulsing) << ProgramStderr(dir_);
        EXPECT_NE(guard, 0) << "no guard ran beside the program";
        EXPECT_TRUE(WaitFor([&] { return Ended(guard); }, 10s)) << "the guard did not end";
        return leftBehind;
    }

    // The trace went on from `leftBehind` by one closed line, the guard's, on the
    // program's clock and after its last line.
    void ExpectClosedLineAfter(const std::string& leftBehind) const {
        const std::string after = ReadFile(trace_);
        const std::vector<TraceLine> added = TraceLinesAdded(leftBehind, after);
        const std::optional<TraceLine> last = LastTraceLine(leftBehind);
        ASSERT_EQ(added.size(), 1u) << after;
        ASSERT_TRUE(last) << after;
        EXPECT_EQ(added[0].value, 0) << after;
        EXPECT_GE(added[0].seconds, last->seconds) << after;
    }

    std::string Trace() const { return ReadFile(trace_); }
    static bool EndsOpen(const std::string& trace) { return trace.ends_with(" 1\n"); }

    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
    const fs::path trace_ = dir_ / "trace.txt";
    const std::string tracePort_ = "trace:" + trace_.string();
};

// The program's own last line may already be its close, if it got that far before it
// died; the guard's line comes after it in any case, on the same clock.
TEST_F(CrashGuardTest, ATraceGetsItsClosedLineOnTheTracesClockAfterTheProgramsLast) {
    ExpectClosedLineAfter(KillMidPulse(tracePort_, [&] { return Trace(); }, EndsOpen));
}

// Killed while the program runs, the guard is told of and replaced within a period, and
// the new one closes the valve when the program dies.
TEST_F(CrashGuardTest, AKilledGuardIsToldOfAndReplacedByOneThatClosesTheValve) {
    const pid_t pid = StartToPulse(tracePort_);
    const pid_t first = ChildNamed(pid, kGuard);
    ASSERT_NE(first, 0);
    kill(first, SIGKILL);
    const auto told = [&](const std::string& line) {
        return WaitFor([&] { return ProgramStderr(dir_).find(line) != std::string::npos; }, 10s);
    };
    EXPECT_TRUE(told("otbor: защита клапана не работает (программа защиты otbor-guard убита сигналом 9, "
                     "запускается новая)"))
        << ProgramStderr(dir_);
    EXPECT_TRUE(told("otbor: устранено: Нет защиты от сбоя")) << ProgramStderr(dir_);
    const pid_t second = ChildNamed(pid, kGuard);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);

    EXPECT_TRUE(WaitFor([&] { return EndsOpen(Trace()); }, 25s)) << ProgramStderr(dir_);
    const std::string leftBehind = StopAndKill(pid, [&] { return Trace(); });
    EXPECT_TRUE(WaitFor([&] { return Ended(second); }, 10s)) << "the new guard did not end";
    ExpectClosedLineAfter(leftBehind);
}

// Stopped when the program dies, the guard is orphaned, but in a session of its own and
// deaf to SIGHUP it goes on once continued, and closes the valve.
TEST_F(CrashGuardTest, AGuardStoppedWhenTheProgramDiesClosesTheValveOnceContinued) {
    const pid_t pid = StartToPulse(tracePort_);
    ASSERT_TRUE(WaitFor([&] { return EndsOpen(Trace()); }, 25s)) << ProgramStderr(dir_);
    const pid_t guard = ChildNamed(pid, kGuard);
    ASSERT_NE(guard, 0);
    kill(guard, SIGSTOP);
    ASSERT_TRUE(WaitFor([&] { return Stopped(guard); }, 10s));
    const std::string leftBehind = StopAndKill(pid, [&] { return Trace(); });
    kill(guard, SIGCONT);
    EXPECT_TRUE(WaitFor([&] { return Ended(guard); }, 10s)) << "the guard did not end";
    ExpectClosedLineAfter(leftBehind);
}

// A guard whose socket ends while the program runs (as that of a guard being replaced
// would) takes the program for dead, but writes nothing until it is gone: the valve it
// would close is the running program's. The test ends the guard's side of the socket
// through a copy of the descriptor taken from it.
TEST_F(CrashGuardTest, AGuardCutOffWhileTheProgramRunsWritesNothingUntilItsEnd) {
    const pid_t pid = StartToPulse(tracePort_);
    const pid_t guard = ChildNamed(pid, kGuard);
    ASSERT_NE(guard, 0);
    const int guardHandle = static_cast<int>(syscall(SYS_pidfd_open, guard, 0));
    ASSERT_GE(guardHandle, 0) << std::strerror(errno);
    const int socket = static_cast<int>(syscall(SYS_pidfd_getfd, guardHandle, STDIN_FILENO, 0));
    ASSERT_GE(socket, 0) << std::strerror(errno);
    shutdown(socket, SHUT_RDWR);
    close(socket);
    close(guardHandle);

    // Two pulses later, the guard has had a period and more to write, had it written.
    EXPECT_TRUE(WaitFor([&] { return TracePulses(Trace()).size() >= 2 && EndsOpen(Trace()); }, 30s))
        << ProgramStderr(dir_);
    EXPECT_FALSE(Ended(guard)) << "the guard ended while the program ran";
    const std::string leftBehind = StopAndKill(pid, [&] { return Trace(); });
    EXPECT_TRUE(WaitFor([&] { return Ended(guard); }, 10s)) << "the guard did not end";
    ExpectClosedLineAfter(leftBehind);
}

// With no parallel port here, a plain file stands in for one (tests/support/fake_parport.cpp):
// its bytes are every write of the data register, in order.
TEST_F(CrashGuardTest, AParallelPortIsWrittenClosedAndCanBeClaimedAgain) {
    const fs::path port = dir_ / "parport";
    WriteFile(port, "");
    const std::string leftBehind = KillMidPulse(
        "ppdev:" + port.string(), [&] { return ReadFile(port); },
        [](const std::string& bytes) { return bytes.ends_with('\1'); },
        [] {
            setenv("LD_PRELOAD", OTBOR_FAKE_PARPORT, 1);
            AddSanitizerOption("verify_asan_link_order=0");
        });

    EXPECT_EQ(ReadFile(port), leftBehind + '\0');
    const LockedDevice again = OpenLockedDevice(port, O_RDWR | O_CLOEXEC);
    EXPECT_GE(again.fd, 0) << "the port is still held: " << again.reason;
    if (again.fd >= 0) ::close(again.fd);
}

TEST_F(CrashGuardTest, AGpioLineEndsAtItsClosedLevelAndCanBeHadAgain) {
    const SimulatedGpioChip chip(8);
    if (const auto missing = GpioSimMissing(chip)) GTEST_SKIP() << *missing;
    const std::string port = "gpio:" + chip.Name() + ":VALVE";
    KillMidPulse(port, [&] { return chip.Level(5); },
                 [](const std::string& level) { return level == "1"; });

    EXPECT_EQ(chip.Level(5), "0");
    const auto again = OpenValveOutput(*ParsePortSpec(port));
    EXPECT_TRUE(again->IsOpen()) << again->Problem();
}

// Blocked or ignored in the guard, SIGTERM or SIGINT could not end it; in the program's
// session, a Ctrl+C in the program's terminal would end it with the program, and the
// program's end would orphan its process group, which the kernel ends with SIGHUP if it
// is stopped then: SIGHUP alone is ignored. The program is started as a shell starts one
// in the background, with SIGINT ignored. The guard is held stopped over the end, so
// that whatever it would write comes only after the program's last line has been read.
TEST_F(CrashGuardTest, AnOrderlyEndDismissesTheGuardWhichWritesNothing) {
    const pid_t pid = StartProgram(dir_, nullptr, {}, [] { signal(SIGINT, SIG_IGN); });
    WaitUntilStarted(dir_);
    const pid_t guard = ChildNamed(pid, kGuard);
    ASSERT_NE(guard, 0) << ProgramStderr(dir_);
    EXPECT_EQ(BlockedSignals(guard) & kTerminationSignalBits, 0u);
    EXPECT_EQ(IgnoredSignals(guard) & kTerminationSignalBits, 1u << (SIGHUP - 1));
    EXPECT_EQ(getsid(guard), guard);
    EXPECT_EQ(getpgid(guard), guard);

    kill(guard, SIGSTOP);
    ASSERT_TRUE(WaitFor([&] { return Stopped(guard); }, 10s));
    ASSERT_TRUE(TerminatesCleanly(pid));
    const std::string leftBehind = Trace();
    kill(guard, SIGCONT);
    ASSERT_TRUE(WaitFor([&] { return Ended(guard); }, 10s));
    EXPECT_EQ(Trace(), leftBehind);
}

// The guard lies beside the program; a copy of the program alone has none.
TEST_F(CrashGuardTest, AProgramWithoutItsGuardTellsTheOperatorSoAndRuns) {
    const fs::path lone = dir_ / "bin" / "otbor";
    fs::create_directories(lone.parent_path());
    fs::copy_file(OTBOR_BINARY, lone);
    const pid_t pid = StartProgram(dir_, nullptr, {}, {}, lone);
    const std::string told =
        "otbor: защита клапана не запущена (" + (lone.parent_path() / kGuard).string() +
        ": нет такого файла или устройства): если otbor аварийно завершится или зависнет, клапан "
        "останется открытым до следующего запуска; переустановите пакет otbor\n";
    EXPECT_TRUE(WaitFor([&] { return ProgramStderr(dir_).find(told) != std::string::npos; }, 20s))
        << ProgramStderr(dir_);
    EXPECT_TRUE(TerminatesCleanly(pid));
}

// Without otbor's socket on its standard input (closed, or another file) the guard has
// nothing to hear: it refuses at once, instead of taking the end of its parent, orderly
// or not, for a crash and writing the port.
TEST_F(CrashGuardTest, AGuardWithoutASocketForItsInputRefusesAndWritesNothing) {
    const fs::path guard = fs::path(OTBOR_BINARY).parent_path() / kGuard;
    const fs::path trace = dir_ / "trace.txt";
    const struct {
        const char* input;
        std::function<void()> inChild;
    } cases[] = {
        {"closed", [] { ::close(STDIN_FILENO); }},
        {"/dev/null", [] { ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const pid_t pid = StartHelper(
            {guard.string(), std::to_string(::getpid()), "0", "5000", dir_.string(), "trace:" + trace.string()},
            dir_ / "guard.txt", {}, c.inChild);
        int status = -1;
        const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(ended) << "the guard waits on what it cannot hear";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
        EXPECT_EQ(ReadFile(dir_ / "guard.txt"),
                  "otbor-guard: запускается программой otbor: otbor-guard PID НАЧАЛО ПРЕДЕЛ_МС "
                  "КАТАЛОГ [ПОРТ...]\n");
        EXPECT_FALSE(fs::exists(trace));
    }
}

}  // namespace
}  // namespace otbor::testing
