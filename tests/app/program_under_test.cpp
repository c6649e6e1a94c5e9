#include "tests/app/program_under_test.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "devices/valve_driver.h"
#include "tests/support/file_contents.h"
#include "tests/support/process_threads.h"
#include "tests/support/sanitizer_options.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t StartProgram(const fs::path& dir, const char* display, const std::vector<std::string>& options,
                   const std::function<void()>& inChild, const fs::path& binary) {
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
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

bool WaitForExit(pid_t pid, int& status) {
    const bool exited = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return exited;
}

bool Terminate(pid_t pid, int& status) {
    kill(pid, SIGTERM);
    return WaitForExit(pid, status);
}

bool TerminatesCleanly(pid_t pid) {
    int status = -1;
    return Terminate(pid, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int SchedulingPolicy(pid_t pid) { return sched_getscheduler(pid) & ~SCHED_RESET_ON_FORK; }

pid_t ValveThread(pid_t pid) { return ThreadNamed(pid, ValveDriver::kThreadName); }

void LimitRealtimeCpu(long microseconds) {
    const rlimit limit{static_cast<rlim_t>(microseconds), static_cast<rlim_t>(microseconds)};
    setrlimit(RLIMIT_RTTIME, &limit);
    // LeakSanitizer's check at exit keeps the exiting thread waiting without blocking,
    // which this limit ends with SIGKILL on a real-time thread.
    AddSanitizerOption("detect_leaks=0");
}

bool StillRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

std::string ProgramStderr(const fs::path& dir) { return ReadFile(dir / "stderr.txt"); }

std::vector<std::string> ProblemLines(const fs::path& dir) {
    std::vector<std::string> problems;
    for (const std::string& line : Split(ProgramStderr(dir), "\n")) {
        if (line.starts_with("otbor:")) problems.push_back(line);
    }
    return problems;
}

void WriteSensorFile(const fs::path& dir) {
    WriteFile(dir / "temp.txt",
              "12:00:01     70.00     77.90     21.0\r\n"
              "12:00:02     70.20     78.10     21.5\r\n");
}

// The program writes the closed level when it opens the port and again when its start
// is done, after it has taken the sensor file of its start.
void WaitUntilStarted(const fs::path& dir) {
    const bool started = WaitFor(
        [&] { return std::ranges::count(ReadFile(dir / "trace.txt"), '\n') >= 2; }, 20s);
    ASSERT_TRUE(started) << "the program did not start";
}

void WriteSensorFileOnceStarted(const fs::path& dir) {
    WaitUntilStarted(dir);
    WriteSensorFile(dir);
}

}  // namespace otbor::testing
