// The whole calibration against a valve whose flow and dead time the test knows: the
// valve is calibrated through the program's command line, with the volumes the valve
// really gave for the pulses on the trace as what the operator measured, and then a
// run's total volume follows that valve rather than the standard flow.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controller/period_tick.h"
#include "storage/calibration_file.h"
#include "tests/support/fake_devices.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The valve on the column: 0.00082 ml/ms once open, nothing in its first 38 ms. At
// 713 ms it gives a fifth less than the standard flow says, at 130 ms two fifths less.
struct StandInValve {
    double millilitresPerMs = 0.00082;
    double deadTimeMs = 38;

    double Volume(double pulseMs) const { return millilitresPerMs * std::max(0.0, pulseMs - deadTimeMs); }
};

// What rounding `ml` to two decimals in every period can add up to over `periods`.
double RoundingBound(int periods) { return periods * 0.005; }

std::string Text(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value,
                                           std::chars_format::fixed, 6).ptr);
}

int RunCalibrate(const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<std::string> command{OTBOR_CALIBRATE_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t pid = StartHelper(command, output);
    int status = 0;
    if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60s)) {
        StopHelper(pid);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The law's open times from the top of the tolerance band to its bottom: a packing at
// its threshold gives 713 ms, 0.05 above 285 ms, 0.15 above 130 ms, 0.25 above 84 ms.
const double kPackingReadings[] = {78.0, 78.05, 78.15, 78.25, 78.1, 78.0, 78.2};

struct RunTotals {
    double shownMl = 0;      // what otbor shows
    double standInMl = 0;    // what the valve gave
    double standardMl = 0;   // what the standard flow says
    int periods = 0;
};

// Hours of a column whose packing wanders through the band, on the controller's own
// tick with the flow it is given; every pulse also goes into the valve's own account.
RunTotals RunColumn(const fs::path& dir, const ValveFlow& flow, const StandInValve& valve) {
    ControlState state;
    RecordingPulses pulses;
    RecordingSound sound;
    const fs::path sensorFile = dir / "temp.txt";
    PeriodTicker ticker(state, {.valve = pulses,
                                .sound = sound,
                                .saveAndLog = [] {},
                                .sensorFile = sensorFile,
                                .alarmSound = "18.WAV",
                                .flow = flow});
    RunTotals totals;
    for (int repeat = 0; repeat < 30; ++repeat) {
        for (const double packing : kPackingReadings) {
            for (int period = 0; period < 6; ++period) {  // a cycle of 5 periods spans 6
                char line[64];
                std::snprintf(line, sizeof line, "12:00:00 %9.3f %9.3f %9.3f\r\n", 70.0, packing, 20.0);
                std::ofstream(sensorFile, std::ios::app) << line;
                ticker.PeriodTick();
                totals.standInMl += valve.Volume(ticker.PulseLength());
                totals.standardMl += ValveFlow{}.VolumeOfPulse(ticker.PulseLength());
                ++totals.periods;
            }
        }
    }
    totals.shownMl = std::stod(state.ml);
    return totals;
}

TEST(CalibratedRunTest, TheRunsVolumeFollowsTheCalibratedValve) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const StandInValve valve;

    // The operator's measurements: what the valve gave for the pulses it really got.
    std::vector<std::string> fit{"--dir", dir.string(), "--fit"};
    for (const int openMs : {150, 600, 375}) {
        const fs::path trace = dir / ("trace-" + std::to_string(openMs) + ".txt");
        ASSERT_EQ(RunCalibrate({"--port", "trace:" + trace.string(), "--open", std::to_string(openMs),
                       "--pulses", "2", "--dir", dir.string()},
                      dir / "pulses.txt"),
                  0)
            << ReadFile(dir / "pulses.txt");
        double measured = 0;
        for (const TracePulse& pulse : TracePulses(ReadFile(trace))) measured += valve.Volume(pulse.Width() * 1000);
        fit.push_back(std::to_string(openMs) + ":" + Text(measured) + ":2");
    }
    ASSERT_EQ(RunCalibrate(fit, dir / "fit.txt"), 0) << ReadFile(dir / "fit.txt");
    const StoredCalibration calibration = ReadCalibration(dir);
    ASSERT_TRUE(calibration.calibration) << calibration.problem;
    std::printf("the fit: %s\n", ValveFlowText(calibration.calibration->flow).c_str());

    const RunTotals calibrated = RunColumn(dir, calibration.calibration->flow, valve);
    const double allowed = 0.02 * calibrated.standInMl + RoundingBound(calibrated.periods);
    std::printf("%d periods: the valve gave %.2f ml, calibrated otbor shows %.2f ml "
                "(allowed %.2f ml off)\n",
                calibrated.periods, calibrated.standInMl, calibrated.shownMl, allowed);
    EXPECT_NEAR(calibrated.shownMl, calibrated.standInMl, allowed);

    const RunTotals standard = RunColumn(dir, ValveFlow{}, valve);
    std::printf("without the calibration otbor shows %.2f ml\n", standard.shownMl);
    EXPECT_EQ(standard.standInMl, calibrated.standInMl);  // the same run
    EXPECT_NEAR(standard.shownMl, standard.standardMl, RoundingBound(standard.periods));
    EXPECT_GT(std::abs(standard.shownMl - standard.standInMl), allowed)
        << "the stand-in valve must differ from the standard flow for the test to show anything";
}

}  // namespace
}  // namespace otbor::testing
