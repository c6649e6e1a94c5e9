// The built otbor-calibrate giving pulses to a trace port: their number and width, and
// the valve closed however the run ends.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "calibrate/calibration_commands.h"
#include "common/descriptor_limit.h"
#include "common/directory_lock.h"
#include "devices/trace_line.h"
#include "tests/support/closed_descriptors.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/private_logind.h"
#include "tests/support/process_name.h"
#include "tests/support/sanitizer_options.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PulseProgramTest : public ::testing::Test {
protected:
    // `inChild` runs in the new process just before the program.
    pid_t Start(int openMs, int pulses, const std::function<void()>& inChild = {}) {
        return StartHelper({OTBOR_CALIBRATE_BINARY, "--port", "trace:" + Trace().string(), "--open",
                            std::to_string(openMs), "--pulses", std::to_string(pulses), "--dir",
                            dir_.Path().string()},
                           dir_ / "output.txt", {}, inChild);
    }

    fs::path Trace() const { return dir_ / "trace.txt"; }
    std::string Output() const { return ReadFile(dir_ / "output.txt"); }

    // Whether the trace's last write opened the valve.
    bool ValveOpen() const {
        const std::vector<TracePulse> pulses = TracePulses(ReadFile(Trace()));
        return !pulses.empty() && pulses.back().closed < 0;
    }

    // The exit status, or -1 when it did not end within the limit (then it is killed).
    static int ExitStatus(pid_t pid, std::chrono::milliseconds limit) {
        int status = 0;
        if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Ends a run of long pulses in the middle of its first: `end` is how.
    void ExpectClosedWhenEndedMidPulse(const std::function<void(pid_t)>& end, const char* told) {
        const pid_t pid = Start(750, 5);
        ASSERT_GT(pid, 0);
        const bool opened = WaitFor([&] { return ValveOpen(); }, 10s);
        if (opened) end(pid);
        const int status = ExitStatus(pid, 10s);
        ASSERT_TRUE(opened) << Output();
        EXPECT_EQ(status, 1) << Output();
        const std::vector<TracePulse> pulses = TracePulses(ReadFile(Trace()));
        ASSERT_EQ(pulses.size(), 1u) << ReadFile(Trace());
        EXPECT_GE(pulses[0].closed, pulses[0].opened) << "the valve was left open";
        EXPECT_LT(pulses[0].Width(), 0.75) << "the pulse was not cut short";
        EXPECT_NE(Output().find(std::string(told) +
                                ": клапан закрыт, дано 0 импульсов из 5 и ещё один прерван через"),
                  std::string::npos)
            << Output();
    }

    const ScratchDirectory dir_;
};

TEST_F(PulseProgramTest, GivesTheNumberOfPulsesOfTheOpenTimeOnePerPeriod) {
    const pid_t pid = Start(120, 3);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ExitStatus(pid, 20s), 0) << Output();
    const std::string trace = ReadFile(Trace());
    EXPECT_TRUE(trace.ends_with(" 0\n")) << trace;
    const std::vector<TracePulse> pulses = TracePulses(trace);
    ASSERT_EQ(pulses.size(), 3u) << trace;
    for (std::size_t i = 0; i < pulses.size(); ++i) {
        SCOPED_TRACE(i);
        // Never shorter than asked; a loaded machine may make it longer.
        EXPECT_GE(pulses[i].Width(), 0.120);
        EXPECT_LT(pulses[i].Width(), 0.5);
        if (i > 0) {
            EXPECT_NEAR(pulses[i].opened - pulses[i - 1].opened, 2.5, 0.3);
        }
    }
    for (const char* part : {"импульс 1 из 3 по 120 мс\n", "импульс 3 из 3 по 120 мс\n",
                             "запишите измерение как 120:ОБЪЁМ:3"}) {
        EXPECT_NE(Output().find(part), std::string::npos) << part << "\n" << Output();
    }
}

TEST_F(PulseProgramTest, SigtermInTheMiddleOfAPulseClosesTheValve) {
    ExpectClosedWhenEndedMidPulse([](pid_t pid) { kill(pid, SIGTERM); }, "прервано");
}

TEST_F(PulseProgramTest, AComingSleepClosesTheValve) {
    // The announcement is heeded only once the program listens for it.
    ExpectClosedWhenEndedMidPulse(
        [](pid_t) {
            WaitFor([] { return LockModesHeldBy("otbor").size() == 2; }, 10s);
            EmitPrepareForSleep(true);
        },
        "компьютер засыпает");
}

TEST_F(PulseProgramTest, RefusedWhileOtborRunsInTheDirectory) {
    const ProcessName named("otbor");
    const DirectoryLock otbor(dir_.Path());
    const pid_t pid = Start(100, 1);
    EXPECT_EQ(ExitStatus(pid, 10s), 1);
    EXPECT_NE(Output().find("уже работает otbor (процесс"), std::string::npos) << Output();
    EXPECT_FALSE(fs::exists(Trace()));
}

// Started with standard descriptors closed, the directory's lock and the port must not
// take their numbers: the progress on stdout would write into the trace. The runs of
// each closure go side by side, each in a directory of its own.
TEST(PulseProgramDescriptorsTest, WithStandardDescriptorsClosedTheTraceHoldsOnlyItsWrites) {
    struct Run {
        const ClosedDescriptors& closed;
        ScratchDirectory dir;
        pid_t pid = -1;
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const ClosedDescriptors& closed : kClosedDescriptors) {
        auto& run = *runs.emplace_back(std::make_unique<Run>(closed));
        run.pid = StartHelper({OTBOR_CALIBRATE_BINARY, "--port", "trace:" + (run.dir / "trace.txt").string(),
                               "--open", "100", "--pulses", "1", "--dir", run.dir.Path().string()},
                              run.dir / "output.txt", {}, [&] { CloseDescriptors(closed.descriptors); });
    }
    for (const auto& run : runs) {
        SCOPED_TRACE(run->closed.name);
        ASSERT_GT(run->pid, 0);
        EXPECT_TRUE(WaitFor([&] { return DirectoryLockHolder(run->dir.Path()) == run->pid; }, 10s));
        for (const int descriptor : run->closed.descriptors) {
            EXPECT_EQ(DescriptorTarget(run->pid, descriptor), "/dev/null") << descriptor;
        }
    }
    for (const auto& run : runs) {
        SCOPED_TRACE(run->closed.name);
        int status = -1;
        ASSERT_TRUE(WaitFor([&] { return waitpid(run->pid, &status, WNOHANG) == run->pid; }, 20s));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(run->dir / "output.txt");
        const std::string trace = ReadFile(run->dir / "trace.txt");
        for (const std::string& line : Split(trace, "\n")) EXPECT_TRUE(ParseTraceLine(line)) << line;
        EXPECT_EQ(TracePulses(trace).size(), 1u) << trace;
    }
}

TEST_F(PulseProgramTest, TooFewDescriptorsAllowedAreRefusedBeforeThePortIsOpened) {
    const rlimit limit{kCalibrateDescriptors - 1, kCalibrateDescriptors - 1};
    const pid_t pid = Start(100, 1, [limit] { setrlimit(RLIMIT_NOFILE, &limit); });
    EXPECT_EQ(ExitStatus(pid, 10s), 1);
    EXPECT_TRUE(Output().starts_with("otbor-calibrate: можно открыть не больше " +
                                     std::to_string(kCalibrateDescriptors - 1) + " файлов сразу"))
        << Output();
    EXPECT_FALSE(fs::exists(Trace()));
}

// The refusal names the program that holds the directory, so the operator knows which
// one to end.
TEST_F(PulseProgramTest, AFitWhileItGivesPulsesNamesIt) {
    const pid_t pid = Start(100, 20);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return DirectoryLockHolder(dir_.Path()) == pid; }, 10s)) << Output();
    const EarlyExit fit = RunFit({dir_.Path(), {{150, 81, 1000}, {600, 97.2, 200}, {375, 85.05, 300}}});
    EXPECT_EQ(fit.status, 1);
    EXPECT_NE(fit.text.find("уже работает otbor-calibrate (процесс " + std::to_string(pid) + ")"),
              std::string::npos)
        << fit.text;
    kill(pid, SIGTERM);
    EXPECT_NE(ExitStatus(pid, 10s), -1) << Output();
}

// The port's claim waits, as a real port's does while another driver holds it
// (tests/support/fake_parport.cpp): SIGTERM comes while the program is still opening it.
// Once open, the program ends before any pulse, saying so.
TEST_F(PulseProgramTest, SigtermWhileThePortOpensEndsBeforeAnyPulse) {
    const fs::path port = dir_ / "parport";
    WriteFile(port, "");
    const fs::path held = dir_ / "held.fifo";
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    AddSanitizerOption("verify_asan_link_order=0");  // the preloaded port comes first
    const pid_t pid = StartHelper({OTBOR_CALIBRATE_BINARY, "--port", "ppdev:" + port.string(), "--open",
                                   "100", "--pulses", "3", "--dir", dir_.Path().string()},
                                  dir_ / "output.txt",
                                  {{"LD_PRELOAD", OTBOR_FAKE_PARPORT}, {"OTBOR_FAKE_PARPORT_HELD", held.string()}});
    ASSERT_TRUE(WaitFor([&] { return DirectoryLockHolder(dir_.Path()) == pid; }, kHelperStartLimit))
        << Output();
    kill(pid, SIGTERM);
    // The other driver lets go once the claim waits for it (or the program has ended).
    const auto ended = [pid] {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    };
    int holder = -1;
    WaitFor([&] { return (holder = ::open(held.c_str(), O_WRONLY | O_NONBLOCK)) >= 0 || ended(); },
            kHelperStartLimit);
    EXPECT_GE(holder, 0) << "the claim was waiting";
    if (holder >= 0) ::close(holder);
    EXPECT_EQ(ExitStatus(pid, 20s), 1) << Output();
    EXPECT_NE(Output().find("otbor-calibrate: прервано до первого импульса: клапан не открывался\n"),
              std::string::npos)
        << Output();
    EXPECT_EQ(ReadFile(port).find('\1'), std::string::npos) << "no pulse";
}

}  // namespace
}  // namespace otbor::testing
