// Runs the built program as an operator would, without hardware: a trace stands in
// for the port and a prepared sensor file for the logger, through the first cycle
// boundary (about 15 s) and a polite SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using otbor::testing::ReadFile;
using otbor::testing::ScratchDirectory;
using otbor::testing::WriteFile;

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0, end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size()) {
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Starts the program in `dir` on the given X display, or offscreen without one.
pid_t StartProgram(const fs::path& dir, const char* display = nullptr) {
    const std::string sensor = (dir / "temp.txt").string();
    const std::string port = "trace:" + (dir / "trace.txt").string();
    const std::string stderrFile = (dir / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program finds its files through --dir, wherever it was started.
        if (chdir("/") != 0) _exit(127);
        if (display != nullptr) {
            setenv("DISPLAY", display, 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        } else {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        freopen(stderrFile.c_str(), "w", stderr);
        execl(OTBOR_BINARY, "otbor", "--dir", dir.c_str(), "--sensor-file", sensor.c_str(),
              "--port", port.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The 14-column field that starts at `field` (1-based) of a log record.
std::string LogField(const std::string& record, int field) {
    const std::string zone = record.substr(static_cast<std::size_t>(field - 1) * 14, 14);
    return zone.substr(0, zone.find(' '));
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
    const bool pulsed = WaitFor([&] { return ReadFile(dir / "trace.txt").ends_with(" 0\n"); }, 5s);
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

    // The valve opened once per period from the boundary on, each time for 713 ms or
    // a little more, and was closed when the program ended.
    const std::vector<std::string> trace = Split(ReadFile(dir / "trace.txt"), "\n");
    ASSERT_GE(trace.size(), 2u);
    ASSERT_EQ(trace.size() % 2, 0u);
    for (std::size_t i = 0; i + 1 < trace.size(); i += 2) {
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
    EXPECT_EQ(ReadFile(dir / "stderr.txt").find("otbor:"), std::string::npos)
        << ReadFile(dir / "stderr.txt");
}

}  // namespace

namespace {

// Losing the display in the middle of a pulse (the X server dies, the desktop session
// ends) makes Qt end the program at once; the valve must still be closed and the state saved.
TEST(EndToEndTest, LosingTheDisplayDuringAPulseClosesTheValveAndSaves) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    WriteSensorFile(dir);
    const std::string display = ":" + std::to_string(100 + getpid() % 800);
    const pid_t server = fork();
    if (server == 0) {
        freopen("/dev/null", "w", stderr);
        execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x700x24", "-nolisten",
              "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(socket); }, 10s)) << "Xvfb did not start";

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

}  // namespace
