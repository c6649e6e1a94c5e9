// What the built program starts of its own accord can be ended with `kill`, although the
// program holds the termination signals back from its first instruction on: here a
// D-Bus session bus, which libdbus starts (dbus-launch --autolaunch and a dbus-daemon)
// on an X display where none runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_x_server.h"
#include "tests/support/process_threads.h"
#include "tests/support/helper_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The processes named `name` whose environment holds `variable`, wherever they now hang.
std::vector<pid_t> ProcessesWith(const std::string& name, const std::string& variable) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        if (ReadFile(entry.path() / "comm") != name + "\n") continue;
        const std::string environment = ReadFile(entry.path() / "environ");
        if (('\0' + environment).find('\0' + variable + '\0') == std::string::npos) continue;
        found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return found;
}

TEST(StartedProgramsTest, AnAutolaunchedSessionBusEndsOnSigterm) {
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/dbus-launch")) {
        GTEST_SKIP() << "Xvfb or dbus-launch (dbus-x11) is not installed";
    }
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const PrivateXServer x = StartXServer();
    ASSERT_GT(x.pid, 0) << "Xvfb did not start";
    const std::string& display = x.display;
    // dbus-launch keeps the bus's address under $HOME/.dbus.
    const pid_t pid = StartProgram(dir, display.c_str(), {}, [&] {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("HOME", dir.c_str(), 1);
    });
    const std::string marker = "DISPLAY=" + display;
    std::vector<pid_t> daemons;
    const bool launched = WaitFor([&] { return !(daemons = ProcessesWith("dbus-daemon", marker)).empty(); }, 20s);
    const bool ended = TerminatesCleanly(pid);

    std::vector<pid_t> started = ProcessesWith("dbus-launch", marker);
    started.insert(started.end(), daemons.begin(), daemons.end());
    for (const pid_t process : started) {
        EXPECT_EQ(BlockedSignals(process) & kTerminationSignalBits, 0u) << ReadFile("/proc/" + std::to_string(process) + "/cmdline");
        kill(process, SIGTERM);
    }
    for (const pid_t process : started) {
        if (WaitFor([&] { return Ended(process); }, 10s)) continue;
        ADD_FAILURE() << "SIGTERM did not end " << process;
        kill(process, SIGKILL);
    }
    StopHelper(x.pid);
    ASSERT_TRUE(launched) << "no session bus was started: " << ProgramStderr(dir);
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace otbor::testing
