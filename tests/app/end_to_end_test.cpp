// Runs the built program as an operator would, without hardware: a trace stands in
// for the port and a prepared sensor file for the logger, through the first cycle
// boundary (about 15 s) and a polite SIGTERM.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "controller/control_state.h"
#include "storage/state_file.h"
#include "tests/app/private_logind.h"
#include "tests/app/x_window_driver.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_pulse_audio.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/sound_file_writer.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"
#include "window/operator_window.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using otbor::testing::LockModesHeldBy;
using otbor::testing::LoudSpans;
using otbor::testing::PrivatePulseAudio;
using otbor::testing::ReadFile;
using otbor::testing::ScratchDirectory;
using otbor::testing::Split;
using otbor::testing::TracePulses;
using otbor::testing::WaitFor;
using otbor::testing::WriteFile;
using otbor::testing::XWindowDriver;

// Starts the program in `dir` on the given X display, or offscreen without one, with
// `options` after the sensor file and the trace port; `inChild` runs just before exec.
pid_t StartProgram(const fs::path& dir, const char* display = nullptr,
                   const std::vector<std::string>& options = {},
                   const std::function<void()>& inChild = {}) {
    std::vector<std::string> words{"otbor", "--dir", dir.string(), "--sensor-file", (dir / "temp.txt").string(),
                                   "--port", "trace:" + (dir / "trace.txt").string()};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string stderrFile = (dir / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program finds its files through --dir, wherever it was started.
        if (chdir("/") != 0) _exit(127);
        if (display != nullptr) {
            setenv("DISPLAY", display, 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);  // one X pixel per layout pixel
        } else {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        // No session bus: the desktop's own must not see the tests' problems.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=no-bus", 1);
        freopen(stderrFile.c_str(), "w", stderr);
        if (inChild) inChild();
        execv(OTBOR_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

// An X display number of this test process's own.
std::string PrivateDisplayName() { return ":" + std::to_string(100 + getpid() % 800); }

// Starts Xvfb on `display` and waits until it takes connections; -1 when it did not.
pid_t StartXServer(const std::string& display) {
    const pid_t server = fork();
    if (server == 0) {
        freopen("/dev/null", "w", stderr);
        execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x700x24", "-dpi", "96",
              "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    if (!WaitFor([&] { return fs::exists(socket); }, 10s)) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return -1;
    }
    return server;
}

// The 14-column field that starts at `field` (1-based) of a log record.
std::string LogField(const std::string& record, int field) {
    const std::string zone = record.substr(static_cast<std::size_t>(field - 1) * 14, 14);
    return zone.substr(0, zone.find(' '));
}

// The lines in which the program told of a problem.
std::vector<std::string> ProblemLines(const fs::path& dir) {
    std::vector<std::string> problems;
    for (const std::string& line : Split(ReadFile(dir / "stderr.txt"), "\n")) {
        if (line.starts_with("otbor:")) problems.push_back(line);
    }
    return problems;
}

// A logger file in the working directory whose averages (70.1 and 78) open the valve
// for 713 ms at the first boundary.
void WriteSensorFile(const fs::path& dir) {
    WriteFile(dir / "temp.txt",
              "12:00:01     70.00     77.90     21.0\r\n"
              "12:00:02     70.20     78.10     21.5\r\n");
}

TEST(EndToEndTest, FirstCycleBoundaryPulsesTheValveAndTerminationSaves) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    WriteSensorFile(dir);
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    const bool evaluated = WaitFor([&] { return !fs::exists(dir / "temp.txt"); }, 25s);
    const bool pulsed = WaitFor(
        [&] {
            const std::string trace = ReadFile(dir / "trace.txt");
            return trace.find(" 1\n") != std::string::npos && trace.ends_with(" 0\n");
        },
        5s);
    kill(pid, SIGTERM);
    int status = -1;
    const bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!exited) kill(pid, SIGKILL);

    ASSERT_TRUE(evaluated) << "the sensor file was never taken";
    ASSERT_TRUE(pulsed) << "no pulse reached the trace";
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const std::vector<std::string> state = Split(ReadFile(dir / "mytunes.log"), "\r\n");
    ASSERT_EQ(state.size(), 13u);
    EXPECT_EQ(state[0], "70.1");
    EXPECT_EQ(state[2], "78");
    EXPECT_EQ(state[6], "713");

    // Start-up, the boundary and the close each append one record.
    const std::vector<std::string> log = Split(ReadFile(dir / "mylog.log"), "\r\n");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(LogField(log[0], 1), "0");
    EXPECT_EQ(LogField(log[1], 2), "70.100");
    EXPECT_EQ(LogField(log[1], 4), "78.000");
    EXPECT_EQ(LogField(log[1], 7), "21.5");
    EXPECT_EQ(LogField(log[1], 8), "3565");  // 5 periods × 713 ms

    // The valve was written closed at start, opened once per period from the boundary
    // on, each time for 713 ms or a little more, and was closed when the program ended.
    const std::vector<std::string> trace = Split(ReadFile(dir / "trace.txt"), "\n");
    ASSERT_GE(trace.size(), 3u);
    ASSERT_EQ(trace.size() % 2, 1u);
    EXPECT_TRUE(trace[0].ends_with(" 0")) << trace[0];
    for (std::size_t i = 1; i + 1 < trace.size(); i += 2) {
        std::istringstream opened(trace[i]), closed(trace[i + 1]);
        double openedAt = 0, closedAt = 0;
        int openValue = -1, closeValue = -1;
        opened >> openedAt >> openValue;
        closed >> closedAt >> closeValue;
        EXPECT_EQ(openValue, 1) << trace[i];
        EXPECT_EQ(closeValue, 0) << trace[i + 1];
        EXPECT_GE(closedAt - openedAt, 0.713) << trace[i] << " / " << trace[i + 1];
        EXPECT_LT(closedAt - openedAt, 2.5) << trace[i] << " / " << trace[i + 1];
    }
    EXPECT_EQ(ProblemLines(dir), std::vector<std::string>{"otbor: клапан не управляется: вывод "
                                                          "порта идёт в файл трассировки"})
        << ReadFile(dir / "stderr.txt");
}

}  // namespace

namespace {

// The state that could not be saved at the end makes the exit status 1, and the reason
// reaches stderr.
TEST(EndToEndTest, AFailedLastSaveEndsWithStatusOne) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    const bool started = WaitFor([&] { return fs::exists(dir / "mylog.log"); }, 20s);
    fs::remove(dir / "mytunes.log");
    fs::create_directories(dir / "mytunes.log" / "inside");
    kill(pid, SIGTERM);
    int status = -1;
    const bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!exited) kill(pid, SIGKILL);

    ASSERT_TRUE(started);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_NE(ReadFile(dir / "stderr.txt").find("Не удалось сохранить состояние в mytunes.log"),
              std::string::npos)
        << ReadFile(dir / "stderr.txt");
    EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 2u)
        << "the record is still logged";
}

// Losing the display in the middle of a pulse (the X server dies, the desktop session
// ends) makes Qt end the program at once; the valve must still be closed and the state saved.
TEST(EndToEndTest, LosingTheDisplayDuringAPulseClosesTheValveAndSaves) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    WriteSensorFile(dir);
    const std::string display = PrivateDisplayName();
    const pid_t server = StartXServer(display);
    ASSERT_GT(server, 0) << "Xvfb did not start";

    const pid_t pid = StartProgram(dir, display.c_str());
    const bool pulsing = WaitFor([&] { return ReadFile(dir / "trace.txt").ends_with(" 1\n"); }, 25s);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    int status = -1;
    const bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!exited) kill(pid, SIGKILL);

    ASSERT_TRUE(pulsing) << ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(exited);
    EXPECT_TRUE(ReadFile(dir / "trace.txt").ends_with(" 0\n")) << ReadFile(dir / "trace.txt");
    EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 3u);
}

// Asks the program to end as the system would; true when it then ended with status 0.
bool TerminatesCleanly(pid_t pid) {
    kill(pid, SIGTERM);
    int status = -1;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StillRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

int SchedulingPolicy(pid_t pid) { return sched_getscheduler(pid) & ~SCHED_RESET_ON_FORK; }

constexpr char kRealtimeRefused[] = "приоритет реального времени (--realtime) не получен";

// Without the right to a real-time priority (no rtprio limit, no RealtimeKit) the
// operator learns why and how to allow it, once, and the program runs as before.
TEST(RealtimeProgramTest, WithoutTheRightItSaysWhyOnceAndRunsAsBefore) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const pid_t pid = StartProgram(dir, nullptr, {"--realtime"}, [] {
        // Root may take any priority: drop that right for the program, as for a user.
        prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/otbor-test-system-bus", 1);
    });
    ASSERT_GT(pid, 0);
    const auto stderrText = [&] { return ReadFile(dir / "stderr.txt"); };
    const bool told = WaitFor([&] { return stderrText().find(kRealtimeRefused) != std::string::npos; }, 20s);
    // Past the first period tick, still running and at the ordinary policy.
    std::this_thread::sleep_for(3s);
    const bool running = StillRunning(pid);
    const int policy = SchedulingPolicy(pid);
    const bool cleanEnd = TerminatesCleanly(pid);

    ASSERT_TRUE(told) << stderrText();
    EXPECT_TRUE(running);
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_TRUE(cleanEnd);
    const std::vector<std::string> lines = Split(stderrText(), "\n");
    const auto refusal = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find(kRealtimeRefused) != std::string::npos;
    });
    ASSERT_NE(refusal, lines.end());
    EXPECT_TRUE(refusal->starts_with("otbor: ")) << *refusal;
    EXPECT_NE(refusal->find("нет прав доступа"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find("rtprio 20"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find("rtkit"), std::string::npos) << *refusal;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find(kRealtimeRefused) != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(fs::exists(dir / "mytunes.log"));
}

// RLIMIT_RTTIME ends a real-time thread that computes longer than it allows without
// blocking; RealtimeKit insists on one (200 ms by default). Reading a cached sensor file
// blocks nowhere, so a huge one at a cycle boundary must not be read on that thread.
TEST(RealtimeProgramTest, AHugeSensorFileAtTheBoundaryDoesNotRunIntoRlimitRttime) {
    constexpr rlim_t kRealtimeCpuUsec = 50'000;
    constexpr std::size_t kFileBytes = 200u << 20;
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    {
        const std::string line = "12:00:01     70.00     78.00     21.0\r\n";
        std::string block;
        while (block.size() < (1u << 20)) block += line;
        std::ofstream file(dir / "temp.txt", std::ios::binary);
        for (std::size_t written = 0; written < kFileBytes; written += block.size()) file << block;
    }
    const pid_t pid = StartProgram(dir, nullptr, {"--realtime"}, [] {
        const rlimit limit{kRealtimeCpuUsec, kRealtimeCpuUsec};
        setrlimit(RLIMIT_RTTIME, &limit);
    });
    ASSERT_GT(pid, 0);
    const bool realtime = WaitFor([&] { return SchedulingPolicy(pid) == SCHED_FIFO; }, 10s);
    if (!realtime) {
        const std::string errors = ReadFile(dir / "stderr.txt");
        TerminatesCleanly(pid);
        GTEST_SKIP() << "no real-time priority to be had here: " << errors;
    }
    // The boundary's record follows the start-up's once the file has been evaluated.
    const bool boundaryPassed = WaitFor(
        [&] { return Split(ReadFile(dir / "mylog.log"), "\r\n").size() >= 2; }, 60s);
    std::this_thread::sleep_for(1s);
    const bool running = StillRunning(pid);
    const int policy = SchedulingPolicy(pid);
    const bool cleanEnd = TerminatesCleanly(pid);

    EXPECT_TRUE(boundaryPassed) << "no cycle boundary was recorded";
    EXPECT_TRUE(running) << "killed at the boundary";
    EXPECT_EQ(policy, SCHED_FIFO);
    EXPECT_TRUE(cleanEnd);
}

// A private bus standing in for the system bus, with RealtimeKit on it mocked by
// python-dbusmock: the log it keeps names every call the program makes.
class MockRealtimeKit {
public:
    MockRealtimeKit(const fs::path& dir, const std::string& parameters) : log_(dir / "rtkit.log") {
        const fs::path addressFile = dir / "bus-address.txt";
        bus_ = Spawn(addressFile, "", {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
        WaitFor([&] { return ReadFile(addressFile).find('\n') != std::string::npos; }, 10s);
        const std::string text = ReadFile(addressFile);
        address_ = text.substr(0, text.find('\n'));
        mock_ = Spawn(dir / "rtkit-mock.txt", address_,
                      {"/usr/bin/python3", "-m", "dbusmock", "--template", OTBOR_REALTIMEKIT_MOCK,
                       "--logfile", log_.string(), "--parameters", parameters});
        const std::string ask = "/usr/bin/dbus-send --bus='" + address_ +
                                "' --print-reply --dest=org.freedesktop.DBus "
                                "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                                "string:org.freedesktop.RealtimeKit1 2>/dev/null | grep -q true";
        ready_ = WaitFor([&] { return std::system(ask.c_str()) == 0; }, 20s);
    }
    ~MockRealtimeKit() {
        for (pid_t pid : {mock_, bus_}) {
            if (pid <= 0) continue;
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    MockRealtimeKit(const MockRealtimeKit&) = delete;
    MockRealtimeKit& operator=(const MockRealtimeKit&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Address() const { return address_; }
    std::string Calls() const { return ReadFile(log_); }

private:
    // Runs `words` with stdout into `output` (stderr beside it), on the system bus `address`.
    static pid_t Spawn(const fs::path& output, const std::string& address,
                       std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            freopen(output.c_str(), "w", stdout);
            freopen((output.string() + ".stderr").c_str(), "w", stderr);
            if (!address.empty()) setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    fs::path log_;
    std::string address_;
    pid_t bus_ = -1;
    pid_t mock_ = -1;
    bool ready_ = false;
};

// The scheduler refuses (no rtprio limit, no CAP_SYS_NICE), so the program asks
// RealtimeKit on the system bus at `address`.
pid_t StartWithoutSchedulerRight(const fs::path& dir, const std::string& address) {
    return StartProgram(dir, nullptr, {"--realtime"}, [&] {
        prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    });
}

// The "Max realtime timeout" soft and hard limits of a process, in microseconds.
std::string RealtimeTimeoutLimits(pid_t pid) {
    std::istringstream limits(ReadFile("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.starts_with("Max realtime timeout")) {
            std::istringstream fields(line.substr(std::string("Max realtime timeout").size()));
            std::string soft, hard;
            fields >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return "";
}

TEST(RealtimeProgramTest, RealtimeKitIsAskedForTheMainThreadWithinItsCpuLimit) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const MockRealtimeKit realtimeKit(dir, R"({"RTTimeUSecMax": 150000, "MaxRealtimePriority": 20})");
    ASSERT_TRUE(realtimeKit.Ready()) << ReadFile(dir / "rtkit-mock.txt.stderr");
    const pid_t pid = StartWithoutSchedulerRight(dir, realtimeKit.Address());
    ASSERT_GT(pid, 0);
    const std::string call = "MakeThreadRealtime " + std::to_string(pid) + " 10";
    const bool asked = WaitFor([&] { return realtimeKit.Calls().find(call) != std::string::npos; }, 20s);
    const std::string limits = RealtimeTimeoutLimits(pid);
    std::this_thread::sleep_for(500ms);
    const bool cleanEnd = TerminatesCleanly(pid);

    EXPECT_TRUE(asked) << realtimeKit.Calls();
    EXPECT_EQ(limits, "150000 150000");
    EXPECT_EQ(ReadFile(dir / "stderr.txt").find(kRealtimeRefused), std::string::npos)
        << ReadFile(dir / "stderr.txt");
    EXPECT_TRUE(cleanEnd);
}

TEST(RealtimeProgramTest, ARefusalOfRealtimeKitIsToldWithTheServicesReason) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const MockRealtimeKit realtimeKit(dir, R"({"refuse": true})");
    ASSERT_TRUE(realtimeKit.Ready()) << ReadFile(dir / "rtkit-mock.txt.stderr");
    const pid_t pid = StartWithoutSchedulerRight(dir, realtimeKit.Address());
    ASSERT_GT(pid, 0);
    const auto errors = [&] { return ReadFile(dir / "stderr.txt"); };
    const bool told = WaitFor([&] { return errors().find(kRealtimeRefused) != std::string::npos; }, 20s);
    const bool running = StillRunning(pid);
    const bool cleanEnd = TerminatesCleanly(pid);

    ASSERT_TRUE(told) << errors();
    EXPECT_NE(errors().find("служба rtkit отказала (org.freedesktop.DBus.Error.AccessDenied)"),
              std::string::npos)
        << errors();
    EXPECT_TRUE(running);
    EXPECT_TRUE(cleanEnd);
}

}  // namespace

namespace {

bool WaitForExit(pid_t pid, int& status) {
    const bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return exited;
}

// logind's locks last as long as the program, and its shutdown ends the program as a
// close does.
TEST(EndToEndTest, TheProgramHoldsItsSleepLocksUntilALogindShutdownEndsIt) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    ASSERT_TRUE(WaitFor([] { return LockModesHeldBy("otbor").empty(); }, 10s));
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    const bool locked = WaitFor(
        [] { return LockModesHeldBy("otbor") == std::vector<std::string>{"block", "delay"}; }, 20s);
    if (locked) otbor::testing::EmitPrepareForShutdown(true);
    int status = -1;
    const bool exited = WaitForExit(pid, status);

    ASSERT_TRUE(locked) << ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(exited) << "a shutdown did not end the program";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 2u);  // the start and the close
    EXPECT_TRUE(WaitFor([] { return LockModesHeldBy("otbor").empty(); }, 10s));
}

TEST(EndToEndTest, WithoutASystemBusTheProgramRunsAndSaysTheComputerMaySleep) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const std::string noBus = "unix:path=" + (dir / "no-bus").string();
    const pid_t pid = StartProgram(
        dir, nullptr, {}, [&] { setenv("DBUS_SYSTEM_BUS_ADDRESS", noBus.c_str(), 1); });
    ASSERT_GT(pid, 0);
    const std::string told = "otbor: компьютер может уснуть во время работы: нет связи с "
                             "системной шиной D-Bus; запретите сон в настройках электропитания";
    const bool shown = WaitFor(
        [&] { return ReadFile(dir / "stderr.txt").find(told) != std::string::npos; }, 20s);
    const bool running = waitpid(pid, nullptr, WNOHANG) == 0;
    kill(pid, SIGTERM);
    int status = -1;
    const bool exited = WaitForExit(pid, status);

    ASSERT_TRUE(shown) << ReadFile(dir / "stderr.txt");
    EXPECT_TRUE(running);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::vector<std::string> problems = ProblemLines(dir);
    EXPECT_EQ(std::count(problems.begin(), problems.end(), told), 1) << ReadFile(dir / "stderr.txt");
    EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 2u);
}

// Where an operator clicks `Che`, in the window's pixels: the window is laid out here
// as the program lays it out.
QPoint CheCentre() {
    otbor::ControlState state;
    otbor::OperatorWindow window(state);
    const auto* che = window.findChild<QCheckBox*>("Che");
    return che != nullptr ? che->mapTo(&window, che->rect().center()) : QPoint(-1, -1);
}

double RecordedSeconds(const std::vector<std::int16_t>& recorded) {
    return double(recorded.size()) / (PrivatePulseAudio::kRate * PrivatePulseAudio::kChannels);
}

// The alarm of a 4 s "18.WAV", due on every tick (alarm volume 0), on a desktop's sound
// path: the valve keeps its 713 ms in every period, the window answers at once while
// the sound plays, and unticking `Che` silences it.
TEST(EndToEndTest, TheAlarmSoundHoldsNeitherTheValveNorTheWindow) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!PrivatePulseAudio::Installed()) GTEST_SKIP() << "PulseAudio is not installed";
    const PrivatePulseAudio pulse;
    ASSERT_EQ(pulse.Problem(), "");
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    WriteSensorFile(dir);
    otbor::testing::WriteToneFile(dir / "18.WAV", 4.0);
    otbor::ControlState saved;
    otbor::MoveSpinner(saved, otbor::kAlarmVolumeSpinner, 0);
    ASSERT_FALSE(otbor::SaveAndLog(saved, dir));
    const QPoint che = CheCentre();
    ASSERT_GE(che.x(), 0);

    const std::string display = PrivateDisplayName();
    const pid_t server = StartXServer(display);
    ASSERT_GT(server, 0) << "Xvfb did not start";
    const pid_t pid = StartProgram(dir, display.c_str());
    XWindowDriver hand(display);
    ASSERT_TRUE(hand.Connected());
    const bool shown = WaitFor([&] { return hand.FindWindow("ШИМ-управление отбором"); }, 10s) &&
                       hand.Ping(5s).has_value();

    std::optional<std::chrono::microseconds> answer;
    bool heard = false;
    bool twoPulses = false;
    if (shown) {
        hand.Click(che.x(), che.y());  // the alarm on
        heard = WaitFor([&] { return !LoudSpans(pulse.Recorded()).empty(); }, 5s);
        // The tick of the second pulse has just started the sound again.
        twoPulses = WaitFor([&] { return TracePulses(ReadFile(dir / "trace.txt")).size() == 2; },
                            25s);
        std::this_thread::sleep_for(100ms);
        hand.Click(che.x(), che.y());  // and off again
        answer = hand.Ping(2s);
        std::this_thread::sleep_for(1s);
    }
    kill(pid, SIGTERM);
    int status = -1;
    const bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!exited) kill(pid, SIGKILL);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);

    ASSERT_TRUE(shown) << ReadFile(dir / "stderr.txt");
    ASSERT_TRUE(heard) << "the alarm was not heard";
    ASSERT_TRUE(twoPulses) << ReadFile(dir / "trace.txt");
    ASSERT_TRUE(answer.has_value()) << "the window did not answer while the sound played";
    EXPECT_LT(*answer, 100ms);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const auto pulses = TracePulses(ReadFile(dir / "trace.txt"));
    ASSERT_GE(pulses.size(), 2u);
    for (const auto& pulse : pulses) {
        EXPECT_NEAR(pulse.Width(), 0.713, 0.005) << "pulse at " << pulse.opened;
    }
    // The untick cut the sound its tick had started, a second before the recording ends.
    const auto recorded = pulse.Recorded();
    const auto spans = LoudSpans(recorded);
    ASSERT_FALSE(spans.empty());
    EXPECT_LT(spans.back().end, RecordedSeconds(recorded) - 0.5) << "the sound went on";
    EXPECT_LT(spans.back().Length(), 1.0) << "the sound was not cut";
}

}  // namespace
