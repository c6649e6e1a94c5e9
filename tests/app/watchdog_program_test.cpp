// The built program hung with the heating permitted, stopped (SIGSTOP) in the middle of a
// pulse or its event loop blocked in an open() that never returns: its guard kills it and
// writes the valve closed and the heater off within the silence limit, on a trace and on
// the stand-in parallel port (tests/support/fake_parport.cpp), and the next start tells
// of the stop. A save that waits long for the disk is no hang.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "storage/hang_record.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_x_server.h"
#include "tests/support/process_threads.h"
#include "tests/support/sanitizer_options.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_window_driver.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kTitle[] = "ШИМ-управление отбором";
constexpr std::chrono::milliseconds kPeriod{2500};
// Two periods and a second without a sign of life make a hang.
constexpr std::chrono::milliseconds kSilenceLimit = 2 * kPeriod + 1s;
// How late the guard's line may come after the limit on a loaded machine.
constexpr auto kLateness = 1s;

double Seconds(std::chrono::milliseconds duration) { return std::chrono::duration<double>(duration).count(); }

// The valve's port as the test reads it: a trace, or the stand-in's bytes.
struct ValvePort {
    bool parallel;
    std::string portArgument;  // what --port is given
    fs::path file;

    std::string History() const { return ReadFile(file); }
    bool Open() const { return parallel ? History().ends_with('\1') : History().ends_with(" 1\n"); }
};

struct HangRun {
    const char* name;
    bool parallelPort;
    bool loopBlocked;  // the event loop blocked in an open(); SIGSTOP otherwise
};

void PrintTo(const HangRun& run, std::ostream* out) { *out << run.name; }

class WatchdogProgramTest : public ::testing::TestWithParam<HangRun> {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        server_ = StartXServer("1920x1080x24");
        ASSERT_GT(server_.pid, 0) << "Xvfb did not start";
        x_ = std::make_unique<XWindowDriver>(server_.display);
        ASSERT_TRUE(x_->Connected());
    }

    void TearDown() override {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            waitpid(server_.pid, nullptr, 0);
        }
    }

    ValvePort Valve() const {
        if (!GetParam().parallelPort) return {false, "trace:" + (dir_ / "trace.txt").string(), dir_ / "trace.txt"};
        return {true, "ppdev:" + (dir_ / "parport").string(), dir_ / "parport"};
    }

    // Starts the program with the heater on a trace, its readings opening the valve at
    // the first boundary, and gives the heating permit by a click on «Нагрев разрешён»
    // once the window answers.
    void StartPermitted(const ValvePort& valve) {
        if (valve.parallel) WriteFile(valve.file, "");
        WriteSensorFile(dir_);
        const bool blocked = GetParam().loopBlocked;
        program_ = StartProgram(dir_, server_.display.c_str(), {"--port", valve.portArgument, "--heater", "trace:" + heater_.string()},
                                [parallel = valve.parallel, blocked] {
                                    std::string preload;
                                    if (parallel) preload = OTBOR_FAKE_PARPORT;
                                    if (blocked) {
                                        preload += std::string(preload.empty() ? "" : ":") + OTBOR_STALLING_CALLS;
                                        setenv("OTBOR_TEST_HANGING_OPEN", "pressure.txt", 1);
                                    }
                                    if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
                                    AddSanitizerOption("verify_asan_link_order=0");
                                });
        ASSERT_TRUE(WaitFor([&] { return !fs::exists(dir_ / "temp.txt"); }, 20s)) << ProgramStderr(dir_);
        WriteSensorFile(dir_);
        ASSERT_TRUE(WaitFor([&] { return x_->FindWindow(kTitle) && x_->Ping(500ms).has_value(); }, 20s))
            << ProgramStderr(dir_);
        x_->Click(30, 621 + 14 + 8);  // the check box, 8 pixels in, 14 down in the frame under the layout
        ASSERT_TRUE(WaitFor([&] { return ReadFile(heater_).ends_with(" 1\n"); }, 10s)) << ProgramStderr(dir_);
    }

    // Hangs the program as the run says, once it is no longer going to write.
    void Hang() {
        if (GetParam().loopBlocked) {
            WriteFile(dir_ / "pressure.txt", "1013.00 0\n");
            ASSERT_TRUE(WaitFor([&] { return ProgramStderr(dir_).find("stalling_calls: open pressure.txt hangs") !=
                                             std::string::npos; },
                                10s));
        } else {
            kill(program_, SIGSTOP);
            waitpid(program_, nullptr, WUNTRACED);
        }
    }

    // The most the guard's closing line may come after the program's last write: the
    // limit from the last sign of life, which a stopped program gave just before its
    // pulse; a blocked tick gave it a period after the last write it made.
    std::chrono::milliseconds Bound() const {
        return kSilenceLimit + (GetParam().loopBlocked ? kPeriod : 0ms) + kLateness;
    }

    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
    const fs::path heater_ = dir_ / "heater.txt";
    PrivateXServer server_;
    std::unique_ptr<XWindowDriver> x_;
    pid_t program_ = -1;
};

INSTANTIATE_TEST_SUITE_P(Hangs, WatchdogProgramTest,
                         ::testing::Values(HangRun{"StoppedOnATrace", false, false},
                                           HangRun{"StoppedOnAParallelPort", true, false},
                                           HangRun{"LoopBlockedOnATrace", false, true},
                                           HangRun{"LoopBlockedOnAParallelPort", true, true}),
                         [](const ::testing::TestParamInfo<HangRun>& info) { return std::string(info.param.name); });

TEST_P(WatchdogProgramTest, TheGuardKillsAHungProgramClosesTheOutputsAndTheNextStartTellsOfIt) {
    const ValvePort valve = Valve();
    StartPermitted(valve);
    ASSERT_TRUE(WaitFor([&] { return valve.Open(); }, 25s)) << ProgramStderr(dir_);
    const pid_t guard = ChildNamed(program_, "otbor-guard");
    ASSERT_NE(guard, 0);
    Hang();
    const std::string valveLeft = valve.History();
    const std::string heaterLeft = ReadFile(heater_);

    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(program_, &status, WNOHANG) == program_; }, 30s))
        << "the hung program was not ended";
    program_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ASSERT_TRUE(WaitFor([&] { return Ended(guard); }, 10s)) << "the guard did not end";

    const std::optional<TraceLine> heaterBefore = LastTraceLine(heaterLeft);
    const std::vector<TraceLine> heaterAdded = TraceLinesAdded(heaterLeft, ReadFile(heater_));
    ASSERT_TRUE(heaterBefore && heaterBefore->value == 1) << heaterLeft;
    ASSERT_EQ(heaterAdded.size(), 1u) << ReadFile(heater_);
    EXPECT_EQ(heaterAdded[0].value, 0);
    EXPECT_LE(heaterAdded[0].seconds - heaterBefore->seconds, Seconds(Bound())) << ReadFile(heater_);
    if (valve.parallel) {
        EXPECT_EQ(valve.History(), valveLeft + '\0');
    } else {
        const std::optional<TraceLine> valveBefore = LastTraceLine(valveLeft);
        const std::vector<TraceLine> valveAdded = TraceLinesAdded(valveLeft, valve.History());
        ASSERT_TRUE(valveBefore) << valveLeft;
        ASSERT_EQ(valveAdded.size(), 1u) << valve.History();
        EXPECT_EQ(valveAdded[0].value, 0);
        EXPECT_LE(valveAdded[0].seconds - valveBefore->seconds, Seconds(Bound())) << valve.History();
    }
    EXPECT_TRUE(fs::exists(dir_ / kHangRecordFileName)) << ProgramStderr(dir_);

    // The next start, as the operator's, tells of it.
    const pid_t next = StartProgram(dir_);
    const std::string told = "otbor: программа otbor зависла (без признаков жизни ";
    EXPECT_TRUE(WaitFor([&] { return ProgramStderr(dir_).find(told) != std::string::npos; }, 20s))
        << ProgramStderr(dir_);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(dir_ / "mylog.log").find(" hung программа otbor зависла") !=
                                     std::string::npos; },
                        10s))
        << ReadFile(dir_ / "mylog.log");
    EXPECT_TRUE(TerminatesCleanly(next)) << ProgramStderr(dir_);
}

// Every append of the log's record waits 8 s for the disk, longer than the silence
// limit: the boundary's save is no hang, and the program goes on pulsing after it.
TEST(SlowDiskProgramTest, ASaveThatWaitsLongForTheDiskIsNoHang) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const fs::path trace = dir / "trace.txt";
    const pid_t pid = StartProgram(dir, nullptr, {}, [] {
        setenv("LD_PRELOAD", OTBOR_STALLING_CALLS, 1);
        setenv("OTBOR_TEST_SLOW_FSYNC", "mylog.log:8000", 1);
        AddSanitizerOption("verify_asan_link_order=0");
    });
    WriteSensorFileOnceStarted(dir);
    EXPECT_TRUE(WaitFor([&] { return TracePulses(ReadFile(trace)).size() >= 1; }, 40s)) << ProgramStderr(dir);
    // The boundary's record is appended once its pulse is on.
    const auto stalls = [&] {
        std::size_t count = 0;
        for (const std::string& line : Split(ProgramStderr(dir), "\n")) count += line.ends_with(" went on");
        return count;
    };
    const std::size_t stallsBefore = stalls();
    EXPECT_TRUE(WaitFor([&] { return stalls() > stallsBefore; }, 30s)) << ProgramStderr(dir);
    EXPECT_TRUE(WaitFor([&] { return TracePulses(ReadFile(trace)).size() >= 2; }, 20s)) << ProgramStderr(dir);
    EXPECT_TRUE(StillRunning(pid));
    EXPECT_FALSE(fs::exists(dir / kHangRecordFileName));
    EXPECT_TRUE(TerminatesCleanly(pid)) << ProgramStderr(dir);
}

}  // namespace
}  // namespace otbor::testing
