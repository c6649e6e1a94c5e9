// The built program asks a real-time priority for its valve timing thread, with no
// option given, as the menu starts it: refused by the scheduler, granted by it, and
// through RealtimeKit (mocked by python-dbusmock on a private bus standing in for the
// system bus). The window's thread stays ordinary whatever happens.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/helper_process.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kRealtimeRefused[] = "приоритет реального времени для импульсов клапана не получен";

// The program without the scheduler's right to a real-time priority, as a user runs it:
// no rtprio limit, and no CAP_SYS_NICE (root's right to any priority). It can only ask
// RealtimeKit on the system bus at `address`.
pid_t StartWithoutSchedulerRight(const fs::path& dir, const std::string& address) {
    return StartProgram(dir, nullptr, {}, [&] {
        prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    });
}

bool TellsOfTheRefusal(const std::string& line) { return line.find(kRealtimeRefused) != std::string::npos; }

// Without the right to a real-time priority (no rtprio limit, no RealtimeKit) the
// operator learns why and how to allow it, once, and the program runs as before.
TEST(RealtimeProgramTest, WithoutTheRightItSaysWhyOnceAndRunsAsBefore) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const pid_t pid = StartWithoutSchedulerRight(dir, "unix:path=/nonexistent/otbor-test-system-bus");
    ASSERT_GT(pid, 0);
    const bool told = WaitFor([&] { return TellsOfTheRefusal(ProgramStderr(dir)); }, 20s);
    // Past the first period tick, still running and at the ordinary policy.
    std::this_thread::sleep_for(3s);
    const bool running = StillRunning(pid);
    const int policy = SchedulingPolicy(pid);
    const pid_t valveThread = ValveThread(pid);
    const int valvePolicy = SchedulingPolicy(valveThread);
    const bool cleanEnd = TerminatesCleanly(pid);

    ASSERT_TRUE(told) << ProgramStderr(dir);
    EXPECT_TRUE(running);
    EXPECT_EQ(policy, SCHED_OTHER);
    ASSERT_NE(valveThread, 0);
    EXPECT_EQ(valvePolicy, SCHED_OTHER);
    EXPECT_TRUE(cleanEnd);
    const std::vector<std::string> lines = Split(ProgramStderr(dir), "\n");
    const auto refusal = std::find_if(lines.begin(), lines.end(), TellsOfTheRefusal);
    ASSERT_NE(refusal, lines.end());
    EXPECT_TRUE(refusal->starts_with("otbor: ")) << *refusal;
    EXPECT_NE(refusal->find("нет прав доступа"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find("rtprio 20"), std::string::npos) << *refusal;
    EXPECT_NE(refusal->find("rtkit"), std::string::npos) << *refusal;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), TellsOfTheRefusal), 1);
    EXPECT_TRUE(fs::exists(dir / "mytunes.log"));
}

// RLIMIT_RTTIME ends a real-time thread that computes longer than it allows without
// blocking; RealtimeKit insists on one (200 ms by default). Reading a cached sensor file
// blocks nowhere, so a huge one at a cycle boundary must not be read on a real-time
// thread: the valve's thread alone gets the priority, the window's stays ordinary.
TEST(RealtimeProgramTest, OnlyTheValveThreadIsRealtimeAndAHugeSensorFileDoesNotRunIntoRlimitRttime) {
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
    const pid_t pid = StartProgram(dir, nullptr, {}, [] { LimitRealtimeCpu(kRealtimeCpuUsec); });
    ASSERT_GT(pid, 0);
    const bool realtime =
        WaitFor([&] { return SchedulingPolicy(ValveThread(pid)) == SCHED_FIFO; }, 10s);
    if (!realtime) {
        const std::string errors = ProgramStderr(dir);
        TerminatesCleanly(pid);
        GTEST_SKIP() << "no real-time priority to be had here: " << errors;
    }
    // The boundary's record follows the start-up's once the file has been evaluated.
    const bool boundaryPassed = WaitFor(
        [&] { return Split(ReadFile(dir / "mylog.log"), "\r\n").size() >= 2; }, 60s);
    std::this_thread::sleep_for(1s);
    const bool running = StillRunning(pid);
    const int policy = SchedulingPolicy(pid);
    const int valvePolicy = SchedulingPolicy(ValveThread(pid));
    const bool cleanEnd = TerminatesCleanly(pid);

    EXPECT_TRUE(boundaryPassed) << "no cycle boundary was recorded";
    EXPECT_TRUE(running) << "killed at the boundary";
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(valvePolicy, SCHED_FIFO);
    EXPECT_TRUE(cleanEnd) << ProgramStderr(dir);
}

// A private bus standing in for the system bus, with RealtimeKit on it mocked by
// python-dbusmock: the log it keeps names every call the program makes.
class MockRealtimeKit {
public:
    MockRealtimeKit(const fs::path& dir, const std::string& parameters)
        : dir_(dir), address_(BusAddress(dir / "system_bus_socket")) {
        bus_ = StartPrivateBus(dir / "system_bus_socket", dir / "dbus-daemon.log");
        if (bus_ <= 0) return;
        mock_ = StartHelper({"/usr/bin/python3", "-m", "dbusmock", "--template", OTBOR_REALTIMEKIT_MOCK,
                             "--logfile", (dir / "rtkit.log").string(), "--parameters", parameters},
                            dir / "rtkit-mock.log", {{"DBUS_SYSTEM_BUS_ADDRESS", address_}});
        const std::string ask = "/usr/bin/dbus-send --bus='" + address_ +
                                "' --print-reply --dest=org.freedesktop.DBus "
                                "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                                "string:org.freedesktop.RealtimeKit1 2>/dev/null | grep -q true";
        ready_ = WaitFor([&] { return std::system(ask.c_str()) == 0; }, 20s);
    }
    ~MockRealtimeKit() {
        StopHelper(mock_);
        StopHelper(bus_);
    }
    MockRealtimeKit(const MockRealtimeKit&) = delete;
    MockRealtimeKit& operator=(const MockRealtimeKit&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Address() const { return address_; }
    std::string Calls() const { return ReadFile(dir_ / "rtkit.log"); }
    // What the bus and the mock said, for a mock that did not come up.
    std::string Problems() const {
        return ReadFile(dir_ / "dbus-daemon.log") + ReadFile(dir_ / "rtkit-mock.log");
    }

private:
    fs::path dir_;
    std::string address_;
    pid_t bus_ = -1;
    pid_t mock_ = -1;
    bool ready_ = false;
};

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

TEST(RealtimeProgramTest, RealtimeKitIsAskedForTheValveThreadWithinItsCpuLimit) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const MockRealtimeKit realtimeKit(dir, R"({"RTTimeUSecMax": 150000, "MaxRealtimePriority": 20})");
    ASSERT_TRUE(realtimeKit.Ready()) << realtimeKit.Problems();
    const pid_t pid = StartWithoutSchedulerRight(dir, realtimeKit.Address());
    ASSERT_GT(pid, 0);
    const bool asked = WaitFor(
        [&] {
            const std::string call = "MakeThreadRealtime " + std::to_string(ValveThread(pid)) + " 10";
            return realtimeKit.Calls().find(call) != std::string::npos;
        },
        20s);
    const std::string limits = RealtimeTimeoutLimits(pid);
    std::this_thread::sleep_for(500ms);
    const bool cleanEnd = TerminatesCleanly(pid);

    EXPECT_TRUE(asked) << realtimeKit.Calls();
    EXPECT_EQ(limits, "150000 150000");
    EXPECT_EQ(ProgramStderr(dir).find(kRealtimeRefused), std::string::npos)
        << ProgramStderr(dir);
    EXPECT_TRUE(cleanEnd);
}

TEST(RealtimeProgramTest, ARefusalOfRealtimeKitIsToldWithTheServicesReason) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const MockRealtimeKit realtimeKit(dir, R"({"refuse": true})");
    ASSERT_TRUE(realtimeKit.Ready()) << realtimeKit.Problems();
    const pid_t pid = StartWithoutSchedulerRight(dir, realtimeKit.Address());
    ASSERT_GT(pid, 0);
    const bool told = WaitFor([&] { return TellsOfTheRefusal(ProgramStderr(dir)); }, 20s);
    const bool running = StillRunning(pid);
    const bool cleanEnd = TerminatesCleanly(pid);

    ASSERT_TRUE(told) << ProgramStderr(dir);
    EXPECT_NE(ProgramStderr(dir).find("служба rtkit отказала (org.freedesktop.DBus.Error.AccessDenied)"),
              std::string::npos)
        << ProgramStderr(dir);
    EXPECT_TRUE(running);
    EXPECT_TRUE(cleanEnd);
}

}  // namespace
}  // namespace otbor::testing
