#include "tests/support/closed_loop_run.h"

#include <functional>

#include "controller/text_forms.h"
#include "tests/support/fast_controller.h"

namespace otbor::testing {
namespace {

// Runs period after period, each recorded, while `goOn` says so of the column's truth.
ClosedLoopRun RunWhile(FastController& controller, column::ColumnModel& column,
                       const std::function<bool(const column::ColumnTruth&)>& goOn) {
    ClosedLoopRun run;
    while (goOn(column.Truth())) {
        const bool boundary = controller.Ticker().IsCycleBoundary();
        const column::ModelTime start = column.Now();
        controller.Period(column);
        const column::ColumnTruth& truth = column.Truth();
        run.periods.push_back({start, truth.time, truth.phase, truth.temperatures, controller.PulseLength(), boundary,
                               LenientNumber(controller.State().T[1]), LenientNumber(controller.State().T[2]),
                               truth.collected.Total().Millilitres(), LenientNumber(controller.State().ml),
                               truth.separableMlPerHour});
    }
    run.truth = column.Truth();
    run.state = controller.State();
    run.overheatToldAt = controller.OverheatToldAt();
    run.heaterWithdrawnAt = controller.HeaterWithdrawnAt();
    run.waterStoppedAt = controller.WaterStoppedAt();
    return run;
}

}  // namespace

ClosedLoopRun RunColumnThroughTheTails(const column::ColumnSetup& setup, std::uint32_t seed,
                                       const std::filesystem::path& scratch, std::chrono::hours limit,
                                       const LoopSettings& settings) {
    FastController controller(scratch / "temp.txt", settings.flow);
    controller.WaitForWarmUp(settings.waitForWarmUp);
    if (settings.correctForPressure) controller.CorrectForPressure();
    column::ColumnModel column(setup, seed);
    std::optional<column::ModelTime> tailsFrom;
    return RunWhile(controller, column, [&](const column::ColumnTruth& truth) {
        if (!tailsFrom && truth.phase == column::Phase::kTails) tailsFrom = truth.time;
        return truth.time < limit && (!tailsFrom || truth.time - *tailsFrom < std::chrono::minutes(30));
    });
}

ClosedLoopRun RunColumnFor(const column::ColumnSetup& setup, std::uint32_t seed, const std::filesystem::path& scratch,
                           column::ModelTime length, bool heaterWired, bool flowMeterWired) {
    FastController controller(scratch / "temp.txt");
    if (heaterWired) controller.WireHeater();
    if (flowMeterWired) controller.WireFlowMeter();
    column::ColumnModel column(setup, seed);
    return RunWhile(controller, column, [length](const column::ColumnTruth& truth) { return truth.time < length; });
}

long PulsedPeriods(const ClosedLoopRun& run) {
    long pulsed = 0;
    for (const LoopPeriod& period : run.periods) pulsed += period.pulseMs > 0;
    return pulsed;
}

}  // namespace otbor::testing
