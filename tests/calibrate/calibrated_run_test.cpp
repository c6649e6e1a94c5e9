// The whole calibration against the simulated column's valve: the valve is calibrated
// through the program's command line, taking what the model's valve passes for the
// pulses on the trace as what the operator measured, and then a run of the column has
// the total volume that valve passed rather than the one the standard flow claims.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "column/model_valve.h"
#include "column/scenarios.h"
#include "controller/text_forms.h"
#include "storage/calibration_file.h"
#include "tests/support/closed_loop_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

// What the model's valve let through over the run, had the take-off line been wet
// from the first pulse: the dry pulses of the warm-up passed nothing for want of liquid,
// which no calibration of the valve can know. Every pulse the law gives (70 ms or more)
// is longer than the model's dead time.
double ValveMl(const ClosedLoopRun& run, const column::ModelValve& valve) {
    const column::ValvePulses& pulses = run.truth.valve;
    return run.truth.collected.Total().Millilitres() +
           valve.millilitresPerMs * (pulses.dryOpenMs - pulses.dryPulses * valve.deadTimeMs);
}

ClosedLoopRun RunTheColumn(const ValveFlow& flow) {
    return RunColumnThroughTheTails(column::FindScenario("normal")->column, 7,
                                    std::chrono::hours(12), {.flow = flow});
}

TEST(CalibratedRunTest, TheRunsVolumeFollowsTheCalibratedModelValve) {
    const ScratchDirectory scratch;
    const fs::path& dir = scratch.Path();
    const column::ModelValve& valve = column::kModelValve;

    // The operator's measurements: what the valve passes for the pulses it really got.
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
    std::printf("the model's valve: %s\nits fit: %s\n",
                ValveFlowText({valve.millilitresPerMs, valve.deadTimeMs}).c_str(),
                ValveFlowText(calibration.calibration->flow).c_str());

    const ClosedLoopRun calibrated = RunTheColumn(calibration.calibration->flow);
    const double trueMl = ValveMl(calibrated, valve);
    const double allowed = 0.02 * trueMl + RoundingBound(PulsedPeriods(calibrated));
    const double calibratedMl = LenientNumber(calibrated.state.ml);
    std::printf("%zu periods, %ld with a pulse: the valve passed %.2f ml (%.2f ml collected), "
                "calibrated otbor shows %.2f ml (allowed %.2f ml off)\n",
                calibrated.periods.size(), PulsedPeriods(calibrated), trueMl,
                calibrated.truth.collected.Total().Millilitres(), calibratedMl, allowed);
    EXPECT_NEAR(calibratedMl, trueMl, allowed);

    const ClosedLoopRun standard = RunTheColumn(ValveFlow{});
    const double standardMl = LenientNumber(standard.state.ml);
    const double standardTrueMl = ValveMl(standard, valve);
    std::printf("without the calibration: the valve passed %.2f ml, otbor shows %.2f ml\n",
                standardTrueMl, standardMl);
    // The run itself does not depend on how the controller counts.
    EXPECT_EQ(standard.truth.valve.openMs, calibrated.truth.valve.openMs);
    EXPECT_GT(std::abs(standardMl - standardTrueMl), 0.02 * standardTrueMl + RoundingBound(PulsedPeriods(standard)))
        << "the model's valve must differ from the standard flow for the test to show anything";
}

}  // namespace
}  // namespace otbor::testing
