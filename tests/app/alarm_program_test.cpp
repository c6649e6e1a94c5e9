// The built program's alarm on a desktop's sound path: Xvfb for the display and a
// private PulseAudio server that records what the program plays.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <QCheckBox>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "controller/control_state.h"
#include "devices/sound_samples.h"
#include "storage/state_file.h"
#include "tests/support/helper_process.h"
#include "tests/support/private_x_server.h"
#include "tests/app/program_under_test.h"
#include "tests/support/x_window_driver.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_pulse_audio.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/sound_file_writer.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"
#include "window/operator_window.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where an operator clicks `Che`, in the window's pixels: the window is laid out here
// as the program lays it out.
QPoint CheCentre() {
    ControlState state;
    OperatorWindow window(state);
    const auto* che = window.findChild<QCheckBox*>("Che");
    return che != nullptr ? che->mapTo(&window, che->rect().center()) : QPoint(-1, -1);
}

double RecordedSeconds(const std::vector<std::int16_t>& recorded) {
    return double(recorded.size()) / (PrivatePulseAudio::kRate * PrivatePulseAudio::kChannels);
}

// How the program is run: as usual, or under a CPU limit for real-time threads far
// below RealtimeKit's, which ends the program should a real-time thread ever compute
// for that long without blocking (a sound played on it, a boundary). Either way the
// window's thread stays ordinary; only the valve's timing thread may be real-time.
struct AlarmRun {
    const char* name;
    std::vector<std::string> options;
    std::function<void()> inChild;
};

void PrintTo(const AlarmRun& run, std::ostream* out) { *out << run.name; }

void LimitRealtimeCpuTo50Ms() { LimitRealtimeCpu(50'000); }

class AlarmProgramTest : public ::testing::TestWithParam<AlarmRun> {};

INSTANTIATE_TEST_SUITE_P(
    Runs, AlarmProgramTest,
    ::testing::Values(AlarmRun{"Ordinary", {}, {}},
                      AlarmRun{"Realtime", {"--realtime"}, LimitRealtimeCpuTo50Ms}),
    [](const ::testing::TestParamInfo<AlarmRun>& info) { return std::string(info.param.name); });

// The alarm of a 4 s "18.WAV", due on every tick (alarm volume 0), on a desktop's sound
// path: the valve keeps its 713 ms in every period, the window answers at once while
// the sound plays, and unticking `Che` silences it.
TEST_P(AlarmProgramTest, TheAlarmSoundHoldsNeitherTheValveNorTheWindow) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!PrivatePulseAudio::Installed()) GTEST_SKIP() << "PulseAudio is not installed";
    const PrivatePulseAudio pulse;
    ASSERT_EQ(pulse.Problem(), "");
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    WriteToneFile(dir / "18.WAV", 4.0);
    ControlState saved;
    MoveSpinner(saved, kAlarmVolumeSpinner, 0);
    ASSERT_FALSE(SaveAndLog(saved, dir));
    const QPoint che = CheCentre();
    ASSERT_GE(che.x(), 0);

    const PrivateXServer server = StartXServer();
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";
    const std::string& display = server.display;
    const pid_t pid = StartProgram(dir, display.c_str(), GetParam().options, GetParam().inChild);
    WriteSensorFileOnceStarted(dir);
    XWindowDriver hand(display);
    ASSERT_TRUE(hand.Connected());
    const bool shown = WaitFor([&] { return hand.FindWindow("ШИМ-управление отбором"); }, 10s) &&
                       hand.Ping(5s).has_value();
    const bool scheduled =
        WaitFor([&] { return ValveThread(pid) != 0 && SchedulingPolicy(pid) == SCHED_OTHER; }, 5s);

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
    int status = -1;
    const bool exited = Terminate(pid, status);
    StopHelper(server.pid);

    ASSERT_TRUE(shown) << ProgramStderr(dir);
    EXPECT_TRUE(scheduled) << ProgramStderr(dir);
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

// The server's log lines of the Notify calls whose summary begins with `summary`.
std::vector<std::string> NotifyCalls(const std::string& log, const std::string& summary) {
    std::vector<std::string> calls;
    for (const std::string& line : Split(log, "\n")) {
        const std::size_t icon = line.find(" \"dialog-");
        if (line.find(" Notify \"otbor\" ") == std::string::npos || icon == std::string::npos) {
            continue;
        }
        if (line.find("\" \"" + summary, icon + 2) != std::string::npos) calls.push_back(line);
    }
    return calls;
}

// The replaces_id of a logged Notify call.
std::string Replaces(const std::string& call) {
    const std::size_t at = call.find(" Notify \"otbor\" ") + std::string(" Notify \"otbor\" ").size();
    return call.substr(at, call.find(' ', at) - at);
}

// A desktop with no sound device at all: ticking `Che` tells at once that the alarm is
// silent, the alarm volume (0 here, reached at every tick) comes as one critical
// notification replaced as the volume grows, and unticking withdraws it and clears the
// problem. The program runs on throughout.
TEST(AlarmWithoutSoundTest, TheAlarmReachesTheOperatorAsANotification) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    if (!PrivateSessionBus::Installed()) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is missing";
    const PrivateSessionBus bus(dir);
    ASSERT_EQ(bus.Problem(), "");
    WriteFile(dir / "asound.conf", "pcm.!default { type hw; card 99 }\n");
    ControlState saved;
    MoveSpinner(saved, kAlarmVolumeSpinner, 0);
    ASSERT_FALSE(SaveAndLog(saved, dir));
    const QPoint che = CheCentre();
    const PrivateXServer server = StartXServer();
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";
    const std::string& display = server.display;
    const std::string address = bus.Address().toStdString();
    const std::string alsaConfig = (dir / "asound.conf").string();
    const pid_t pid = StartProgram(dir, display.c_str(), {}, [&] {
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
    });
    WriteSensorFileOnceStarted(dir);
    XWindowDriver hand(display);
    const bool shown = hand.Connected() &&
                       WaitFor([&] { return hand.FindWindow("ШИМ-управление отбором"); }, 10s);
    const auto told = [&](const std::string& summary) {
        return !NotifyCalls(bus.CallLog(), summary).empty();
    };
    bool silent = false, grown = false, withdrawn = false, cleared = false;
    if (shown) {
        hand.Click(che.x(), che.y());
        silent = WaitFor([&] { return told("Будильник без звука"); }, 5s);
        // The first boundary (15 s) opens the valve; then the volume grows by 0.69 ml a period.
        grown = WaitFor([&] { return told("Набрано 1 мл"); }, 30s);
        hand.Click(che.x(), che.y());
        withdrawn = WaitFor(
            [&] { return bus.CallLog().find(" CloseNotification ") != std::string::npos; }, 5s);
        cleared = WaitFor([&] { return told("Устранено: Будильник без звука"); }, 5s);
    }
    const bool running = StillRunning(pid);
    int status = -1;
    const bool exited = Terminate(pid, status);
    StopHelper(server.pid);

    ASSERT_TRUE(shown) << ProgramStderr(dir);
    const std::string log = bus.CallLog();
    ASSERT_TRUE(silent) << log << ProgramStderr(dir);
    ASSERT_TRUE(grown) << log;
    EXPECT_TRUE(running);
    EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const auto alarm = NotifyCalls(log, "Набрано ");
    ASSERT_GE(alarm.size(), 2u) << log;
    EXPECT_NE(alarm[0].find(R"("Набрано 0 мл — смените приёмную ёмкость")"), std::string::npos)
        << alarm[0];
    EXPECT_NE(alarm[0].find(R"("urgency": 2)"), std::string::npos) << alarm[0];
    EXPECT_NE(alarm[0].find(R"("sound-name": "alarm-clock-elapsed")"), std::string::npos) << alarm[0];
    EXPECT_EQ(Replaces(alarm[0]), "0");
    const std::string id = Replaces(alarm[1]);
    EXPECT_NE(id, "0") << "not replaced: " << alarm[1];
    for (std::size_t i = 1; i < alarm.size(); ++i) EXPECT_EQ(Replaces(alarm[i]), id) << alarm[i];
    // One call a whole millilitre, not one a period.
    EXPECT_EQ(alarm.size(), 2u) << log;
    EXPECT_TRUE(withdrawn) << log;
    EXPECT_NE(log.find(" CloseNotification " + id), std::string::npos) << log;
    EXPECT_TRUE(cleared) << log;
    const auto problems = ProblemLines(dir);
    EXPECT_NE(std::find(problems.begin(), problems.end(), "otbor: устранено: Будильник без звука"),
              problems.end())
        << ProgramStderr(dir);
}

// The built program on a dephlegmator of 85 °C against its 78.0, with «Включение
// будильника» unticked: the first boundary (15 s) tells the overheating as a critical
// notification and sounds the siren, again ten seconds later; the boundary that finds
// 77.5 °C withdraws the notification, and the log has both event lines.
TEST(OverheatProgramTest, AnOverheatingIsNotifiedAndSoundsEveryTenSecondsUntilItEnds) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const PrivateSessionBus bus(dir);
    ASSERT_EQ(bus.Problem(), "");
    // Through a pipe, since the file device would truncate its file at every sound.
    WriteFile(dir / "asound.conf", "pcm.!default { type file; slave.pcm { type null }; file \"|cat >> " +
                                       (dir / "played.raw").string() + "\"; format \"raw\" }\n");
    const std::size_t sirenBytes = OverheatTone().interleaved.size() * sizeof(std::int16_t);
    const auto sirens = [&] { return ReadFile(dir / "played.raw").size() / sirenBytes; };
    const std::string address = bus.Address().toStdString();
    const std::string alsaConfig = (dir / "asound.conf").string();
    const pid_t pid = StartProgram(dir, nullptr, {}, [&] {
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
    });
    WaitUntilStarted(dir);
    WriteFile(dir / "temp.txt", "12:00:00     85.000    78.000    20.000\n");
    const auto told = [&](const std::string& summary) {
        return !NotifyCalls(bus.CallLog(), summary).empty();
    };
    const bool notified = WaitFor([&] { return told("Перегрев дефлегматора"); }, 30s);
    const bool sounded = WaitFor([&] { return sirens() >= 1; }, 5s);
    const bool repeated = WaitFor([&] { return sirens() >= 2; }, 15s);
    WriteFile(dir / "temp.txt", "12:00:15     77.500    78.000    20.000\n");
    // The next boundary or, on a slow machine, the one after it.
    const bool withdrawn = WaitFor(
        [&] { return bus.CallLog().find(" CloseNotification ") != std::string::npos; }, 35s);
    int status = -1;
    const bool exited = Terminate(pid, status);

    const std::string calls = bus.CallLog();
    ASSERT_TRUE(notified) << calls << ProgramStderr(dir);
    const auto overheat = NotifyCalls(calls, "Перегрев дефлегматора");
    EXPECT_NE(overheat[0].find(R"("urgency": 2)"), std::string::npos) << overheat[0];
    EXPECT_NE(overheat[0].find("за цикл 85 °C выше порога 78 °C"), std::string::npos) << overheat[0];
    EXPECT_TRUE(sounded);
    EXPECT_TRUE(repeated) << sirens() << " siren(s)";
    EXPECT_EQ(ReadFile(dir / "played.raw").substr(0, sirenBytes),
              std::string(reinterpret_cast<const char*>(OverheatTone().interleaved.data()),
                          sirenBytes));
    ASSERT_TRUE(withdrawn) << calls;
    EXPECT_TRUE(NotifyCalls(calls, "Устранено: Перегрев").empty()) << "withdrawn, not replaced";
    EXPECT_TRUE(exited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    const std::string log = ReadFile(dir / "mylog.log");
    EXPECT_NE(log.find(" overheat средняя температура дефлегматора 85 °C выше порога 78 °C"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" overheat-end средняя температура дефлегматора 77.5 °C не выше порога"),
              std::string::npos)
        << log;
    const auto problems = ProblemLines(dir);
    EXPECT_NE(std::find(problems.begin(), problems.end(), "otbor: устранено: Перегрев дефлегматора"),
              problems.end())
        << ProgramStderr(dir);
}

}  // namespace
}  // namespace otbor::testing
