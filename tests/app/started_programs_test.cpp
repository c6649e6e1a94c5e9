// What the built program starts of its own accord can be ended with `kill`, on a machine
// busy on every core: its crash guard (posix_spawn from the main thread), and a D-Bus
// session bus, which libdbus starts (dbus-launch --autolaunch and a dbus-daemon) from
// Qt's D-Bus thread on an X display where none runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/app/program_under_test.h"
#include "tests/support/busy_cores.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/private_x_server.h"
#include "tests/support/process_threads.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A started program, and the signals it blocked every time it was looked at: a mask it
// was born with stays, while one a program sets for a moment of its own (around a
// fork, in a handler) is gone the next time.
struct Started {
    std::string name;
    std::uint64_t alwaysBlocked = ~0ull;
};

// Every process but `program` whose environment holds `variable`: what the program
// started and what those started in turn, wherever they now hang.
void LookAtStarted(pid_t program, const std::string& variable, std::map<pid_t, Started>& started) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string number = entry.path().filename().string();
        if (number.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(number));
        if (pid == program || Ended(pid)) continue;
        const std::string environment = ReadFile(entry.path() / "environ");
        if (('\0' + environment).find('\0' + variable + '\0') == std::string::npos) continue;
        Started& seen = started[pid];
        seen.name = ReadFile(entry.path() / "comm");
        if (!seen.name.empty()) seen.name.pop_back();
        seen.alwaysBlocked &= BlockedSignals(pid);
    }
}

std::set<std::string> Names(const std::map<pid_t, Started>& started) {
    std::set<std::string> names;
    for (const auto& [pid, seen] : started) names.insert(seen.name);
    return names;
}

TEST(StartedProgramsTest, EveryProgramItStartsEndsOnSigtermOnABusyMachine) {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/dbus-launch")) {
        GTEST_SKIP() << "Xvfb or dbus-launch (dbus-x11) is not installed";
    }
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const PrivateXServer x = StartXServer();
    ASSERT_GT(x.pid, 0) << "Xvfb did not start";
    const std::string marker = "OTBOR_TEST_RUN=" + dir.string();
    const BusyCores busy;
    // dbus-launch keeps the bus's address under $HOME/.dbus.
    const pid_t pid = StartProgram(dir, x.display.c_str(), {}, [&] {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("HOME", dir.c_str(), 1);
        putenv(const_cast<char*>(marker.c_str()));
    });
    std::map<pid_t, Started> started;
    const std::set<std::string> expected = {"otbor-guard", "dbus-launch", "dbus-daemon"};
    const bool launched = WaitFor(
        [&] {
            LookAtStarted(pid, marker, started);
            return std::ranges::includes(Names(started), expected);
        },
        20s);
    LookAtStarted(pid, marker, started);
    const bool ended = TerminatesCleanly(pid);
    LookAtStarted(pid, marker, started);

    for (const auto& [process, seen] : started) {
        SCOPED_TRACE(seen.name + " " + std::to_string(process));
        EXPECT_EQ(seen.alwaysBlocked & kTerminationSignalBits, 0u);
        kill(process, SIGTERM);
    }
    for (const auto& [process, seen] : started) {
        if (WaitFor([&] { return Ended(process); }, 10s)) continue;
        ADD_FAILURE() << "SIGTERM did not end " << seen.name << " " << process;
        kill(process, SIGKILL);
    }
    StopHelper(x.pid);
    ASSERT_TRUE(launched) << "started: " << ::testing::PrintToString(Names(started)) << "\n" << ProgramStderr(dir);
    EXPECT_TRUE(ended) << ProgramStderr(dir);
}

}  // namespace
}  // namespace otbor::testing
