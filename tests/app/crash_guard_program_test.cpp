// The built program killed (SIGKILL) in the middle of a pulse: the guard it started writes
// the valve's port closed, on every kind of port it guards, and leaves the port free for
// the next start; an orderly end leaves the port as the program left it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kGuard[] = "otbor-guard";

class CrashGuardTest : public ::testing::Test {
protected:
    // Starts the program on `port`, kills it as soon as `history` (the port as the test
    // reads it) shows the valve open, and waits for the guard to end; gives the port as
    // the program left it, read while it is stopped: the guard may write the moment it
    // is dead.
    std::string KillMidPulse(const std::string& port, const std::function<std::string()>& history,
                             const std::function<bool(const std::string&)>& open,
                             const std::function<void()>& inChild = {}) {
        // The program sets aside what the sensor file holds at its start: once it has,
        // the readings that open the valve at the first boundary are written.
        WriteSensorFile(dir_);
        const pid_t pid = StartProgram(dir_, nullptr, {"--port", port}, inChild);
        EXPECT_TRUE(WaitFor([&] { return !fs::exists(dir_ / "temp.txt"); }, 20s));
        WriteSensorFile(dir_);
        const bool pulsing = WaitFor([&] { return open(history()); }, 25s);
        const pid_t guard = ChildNamed(pid, kGuard);
        kill(pid, SIGSTOP);
        waitpid(pid, nullptr, WUNTRACED);
        const std::string leftBehind = history();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        EXPECT_TRUE(pulsing) << ProgramStderr(dir_);
        EXPECT_NE(guard, 0) << "no guard ran beside the program";
        EXPECT_TRUE(WaitFor([&] { return Ended(guard); }, 10s)) << "the guard did not end";
        return leftBehind;
    }

    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
};

// The program's own last line may already be its close, if it got that far before it
// died; the guard's line comes after it in any case, on the same clock.
TEST_F(CrashGuardTest, ATraceGetsItsClosedLineOnTheTracesClockAfterTheProgramsLast) {
    const fs::path trace = dir_ / "trace.txt";
    const std::string leftBehind = KillMidPulse(
        "trace:" + trace.string(), [&] { return ReadFile(trace); },
        [](const std::string& lines) { return lines.ends_with(" 1\n"); });

    const std::string after = ReadFile(trace);
    ASSERT_TRUE(after.starts_with(leftBehind)) << after;
    const auto added = Split(after.substr(leftBehind.size()), "\n");
    ASSERT_EQ(added.size(), 1u) << after;
    const auto closed = ParseTraceLine(added[0]);
    const auto lines = Split(leftBehind, "\n");
    const auto last = ParseTraceLine(lines.back());
    ASSERT_TRUE(closed && last) << after;
    EXPECT_EQ(closed->value, 0) << after;
    EXPECT_GE(closed->seconds, last->seconds) << after;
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

// Blocked or ignored in the guard, SIGTERM could not end it; in the program's process
// group, a Ctrl+C in the program's terminal would end it with the program. The program
// is started as a shell starts one in the background, with SIGINT ignored.
TEST_F(CrashGuardTest, AnOrderlyEndDismissesTheGuardWhichWritesNothing) {
    const fs::path trace = dir_ / "trace.txt";
    const pid_t pid = StartProgram(dir_, nullptr, {}, [] { signal(SIGINT, SIG_IGN); });
    pid_t guard = 0;
    const bool started = WaitFor([&] { return (guard = ChildNamed(pid, kGuard)) != 0; }, 20s);
    ASSERT_TRUE(started) << ProgramStderr(dir_);
    EXPECT_EQ(BlockedSignals(guard) & kTerminationSignalBits, 0u);
    EXPECT_EQ(IgnoredSignals(guard) & kTerminationSignalBits, 0u);
    EXPECT_EQ(getpgid(guard), guard);

    ASSERT_TRUE(TerminatesCleanly(pid));
    const std::string leftBehind = ReadFile(trace);
    ASSERT_TRUE(WaitFor([&] { return Ended(guard); }, 10s));
    EXPECT_EQ(ReadFile(trace), leftBehind);
}

// The guard lies beside the program; a copy of the program alone has none.
TEST_F(CrashGuardTest, AProgramWithoutItsGuardTellsTheOperatorSoAndRuns) {
    const fs::path lone = dir_ / "bin" / "otbor";
    fs::create_directories(lone.parent_path());
    fs::copy_file(OTBOR_BINARY, lone);
    const pid_t pid = StartProgram(dir_, nullptr, {}, {}, lone);
    const std::string told =
        "otbor: защита клапана не запущена (" + (lone.parent_path() / kGuard).string() +
        ": нет такого файла или устройства): если otbor аварийно завершится, клапан останется "
        "открытым до следующего запуска; переустановите пакет otbor\n";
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
        const pid_t pid = StartHelper({guard.string(), std::to_string(::getpid()), "0", "trace:" + trace.string()},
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
                  "otbor-guard: запускается программой otbor: otbor-guard PID НАЧАЛО ПОРТ...\n");
        EXPECT_FALSE(fs::exists(trace));
    }
}

}  // namespace
}  // namespace otbor::testing
