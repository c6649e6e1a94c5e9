// Runs the built program as an operator would, without hardware: a trace stands in
// for the port and a prepared sensor file for the logger, through the first cycle
// boundary (about 15 s) and a polite SIGTERM; and the ends it must survive: a state
// that cannot be saved, a display that goes away in the middle of a pulse.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/private_x_server.h"
#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_window_driver.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The 14-column field that starts at `field` (1-based) of a log record.
std::string LogField(const std::string& record, int field) {
    const std::string zone = record.substr(static_cast<std::size_t>(field - 1) * 14, 14);
    return zone.substr(0, zone.find(' '));
}

TEST(EndToEndTest, FirstCycleBoundaryPulsesTheValveAndTerminationSaves) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    WriteSensorFileOnceStarted(dir);
    const bool evaluated = WaitFor([&] { return !fs::exists(dir / "temp.txt"); }, 25s);
    const bool pulsed = WaitFor(
        [&] {
            const std::string trace = ReadFile(dir / "trace.txt");
            return trace.find(" 1\n") != std::string::npos && trace.ends_with(" 0\n");
        },
        5s);
    int status = -1;
    const bool exited = Terminate(pid, status);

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

    // The valve was written closed at start and then once every period until the
    // boundary, opened once per period from the boundary on, each time for 713 ms or a
    // little more, and was closed when the program ended.
    const std::string trace = ReadFile(dir / "trace.txt");
    const std::vector<TracePulse> pulses = TracePulses(trace);
    ASSERT_GE(pulses.size(), 1u) << trace;
    for (const TracePulse& pulse : pulses) {
        EXPECT_GE(pulse.Width(), 0.713) << trace;
        EXPECT_LT(pulse.Width(), 2.5) << trace;
    }
    const std::vector<std::string> lines = Split(trace, "\n");
    EXPECT_TRUE(lines.front().ends_with(" 0")) << trace;
    EXPECT_TRUE(lines.back().ends_with(" 0")) << trace;
    const auto closedBeforeThePulses =
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            std::istringstream fields(line);
            double seconds = 0;
            int value = -1;
            fields >> seconds >> value;
            return value == 0 && seconds < pulses.front().opened;
        });
    EXPECT_GE(closedBeforeThePulses, 6) << "the start's write and one a period: " << trace;
    EXPECT_EQ(ProblemLines(dir), std::vector<std::string>{"otbor: клапан не управляется: вывод "
                                                          "порта идёт в файл трассировки"})
        << ProgramStderr(dir);
}

// A logger that ran before the program left readings that would open the valve for
// 713 ms: the program sets them aside at its start, and its first boundary, finding no
// line of this run, keeps the valve shut.
TEST(EndToEndTest, TheSensorFilesLinesFromBeforeTheStartGiveNoPulse) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    WriteSensorFile(dir);
    const pid_t pid = StartProgram(dir);
    ASSERT_GT(pid, 0);
    const bool boundaryLogged = WaitFor(
        [&] { return Split(ReadFile(dir / "mylog.log"), "\r\n").size() >= 3; }, 25s);
    int status = -1;
    ASSERT_TRUE(Terminate(pid, status));
    ASSERT_TRUE(boundaryLogged) << ReadFile(dir / "mylog.log");

    EXPECT_TRUE(TracePulses(ReadFile(dir / "trace.txt")).empty()) << ReadFile(dir / "trace.txt");
    const std::vector<std::string> log = Split(ReadFile(dir / "mylog.log"), "\r\n");
    EXPECT_TRUE(log[0].starts_with("#! 0 old-readings ")) << log[0];
    EXPECT_EQ(LogField(log[2], 8), "0000");
    EXPECT_NE(ProgramStderr(dir).find("при запуске отброшено строк файла датчиков"),
              std::string::npos)
        << ProgramStderr(dir);
}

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
    int status = -1;
    const bool exited = Terminate(pid, status);

    ASSERT_TRUE(started);
    ASSERT_TRUE(exited);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_NE(ProgramStderr(dir).find("Не удалось сохранить состояние в mytunes.log"), std::string::npos)
        << ProgramStderr(dir);
    EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 2u)
        << "the record is still logged";
}

// The window goes in the middle of a pulse, with its display (the X server dies, the
// desktop session ends: Qt ends the program at once, after its English) or alone
// (another program destroys it, leaving nothing the operator could close): the valve
// must still be closed, the state saved and the operator told in Russian.
TEST(EndToEndTest, AWindowThatGoesDuringAPulseClosesTheValveAndSaves) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const struct {
        const char* what;
        bool displayToo;
        const char* toldBefore;  // the line of stderr, around the display's name
        const char* toldAfter;
    } cases[] = {
        {"the display lost", true, "otbor: дисплей пропал (DISPLAY=",
         ", QT_QPA_PLATFORM=xcb): окно закрыто, клапан закрыт, программа завершается. "
         "Запустите её снова в графическом сеансе\n"},
        {"the window destroyed", false, "otbor: окно уничтожено другой программой (DISPLAY=",
         ", QT_QPA_PLATFORM=xcb): клапан закрыт, программа завершается. Запустите её снова\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchDirectory scratch;
        const fs::path& dir = scratch.Path();
        const PrivateXServer server = StartXServer();
        ASSERT_GT(server.pid, 0) << "Xvfb did not start";

        const pid_t pid = StartProgram(dir, server.display.c_str());
        WriteSensorFileOnceStarted(dir);
        XWindowDriver hand(server.display);
        const bool pulsing =
            hand.Connected() && WaitFor([&] { return hand.FindWindow("ШИМ-управление отбором"); }, 20s) &&
            WaitFor([&] { return ReadFile(dir / "trace.txt").ends_with(" 1\n"); }, 25s);
        if (pulsing && c.displayToo) kill(server.pid, SIGKILL);
        if (pulsing && !c.displayToo) hand.DestroyWindow();
        int status = -1;
        const bool exited = WaitForExit(pid, status);
        StopHelper(server.pid);

        ASSERT_TRUE(pulsing) << ProgramStderr(dir);
        ASSERT_TRUE(exited);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        EXPECT_TRUE(ReadFile(dir / "trace.txt").ends_with(" 0\n")) << ReadFile(dir / "trace.txt");
        EXPECT_EQ(Split(ReadFile(dir / "mylog.log"), "\r\n").size(), 3u);
        EXPECT_TRUE(ProgramStderr(dir).ends_with(c.toldBefore + server.display + c.toldAfter))
            << ProgramStderr(dir);
    }
}

}  // namespace
}  // namespace otbor::testing
