#include "tests/support/closed_loop_run.h"

#include <functional>

#include "controller/text_forms.h"
#include "sim/closed_loop.h"
#include "sim/fast_controller.h"

namespace otbor::testing {
namespace {

LoopPeriod Recorded(column::ModelTime start, bool boundary, const sim::FastController& fast,
                    const column::ColumnModel& column) {
    const column::ColumnTruth& truth = column.Truth();
    return {start, truth.time, truth.phase, truth.temperatures, fast.PulseLength(), boundary,
            LenientNumber(fast.State().T[1]), LenientNumber(fast.State().T[2]),
            truth.collected.Total().Millilitres(), LenientNumber(fast.State().ml), truth.separableMlPerHour};
}

// otbor-sim's closed loop of the law, or of `program`, each period recorded, until `done`
// says so of the column, the program ends the run or `limit` has passed.
ClosedLoopRun RunRecorded(const column::ColumnSetup& setup, std::uint32_t seed, const sim::ControllerSetup& controller,
                          column::ModelTime limit, const std::function<bool(const column::ColumnModel&)>& done = {},
                          sim::TakeOffProgram* program = nullptr) {
    ClosedLoopRun run;
    const sim::ClosedLoopRun loop = sim::RunClosedLoop(setup, seed, controller, program, limit, [&](const sim::PeriodRecord& period) {
        const sim::FastController& fast = period.controller;
        run.periods.push_back(Recorded(period.start, period.boundary, fast, period.column));
        run.overheatToldAt = fast.OverheatToldAt();
        run.heaterWithdrawnAt = fast.HeaterWithdrawnAt();
        run.waterStoppedAt = fast.WaterStoppedAt();
        return !(done && done(period.column));
    });
    run.stages = loop.stages;
    run.truth = loop.truth;
    run.state = loop.state;
    return run;
}

sim::ControllerSetup Wired(bool heaterWired, bool flowMeterWired) {
    sim::ControllerSetup controller;
    controller.heaterOutput = heaterWired;
    controller.flowMeter = flowMeterWired;
    return controller;
}

}  // namespace

LoopPeriod RunPeriod(sim::FastController& controller, column::ColumnModel& column) {
    const bool boundary = controller.Ticker().IsCycleBoundary();
    const column::ModelTime start = column.Now();
    controller.Period(column);
    return Recorded(start, boundary, controller, column);
}

ClosedLoopRun RunColumnThroughTheTails(const column::ColumnSetup& setup, std::uint32_t seed, std::chrono::hours limit,
                                       const LoopSettings& settings) {
    sim::ControllerSetup controller;
    controller.flow = settings.flow;
    controller.settings.waitForWarmUp = settings.waitForWarmUp;
    controller.barometer = settings.correctForPressure;
    return RunRecorded(setup, seed, controller, limit);
}

ClosedLoopRun RunColumnFor(const column::ColumnSetup& setup, std::uint32_t seed, column::ModelTime length,
                           bool heaterWired, bool flowMeterWired) {
    return RunRecorded(setup, seed, Wired(heaterWired, flowMeterWired), length);
}

ClosedLoopRun RunColumnPastItsCoolingFailure(const column::ColumnSetup& setup, std::uint32_t seed,
                                             column::ModelTime after, bool heaterWired, bool flowMeterWired) {
    const column::ModelTime lasting = setup.coolingFailure->lasting;
    return RunRecorded(setup, seed, Wired(heaterWired, flowMeterWired), std::chrono::hours(12),
                       [&](const column::ColumnModel& column) {
                           const std::optional<column::ModelTime>& failedAt = column.Truth().coolingFailedAt;
                           return failedAt && column.Now() >= *failedAt + lasting + after;
                       });
}

ClosedLoopRun RunColumnWithProgram(const column::ColumnSetup& setup, std::uint32_t seed,
                                   const sim::ControllerSetup& controller, sim::TakeOffProgram& program,
                                   column::ModelTime limit) {
    return RunRecorded(setup, seed, controller, limit, {}, &program);
}

long PulsedPeriods(const ClosedLoopRun& run) {
    long pulsed = 0;
    for (const LoopPeriod& period : run.periods) pulsed += period.pulseMs > 0;
    return pulsed;
}

}  // namespace otbor::testing
