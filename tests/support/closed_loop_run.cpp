#include "tests/support/closed_loop_run.h"

#include "controller/text_forms.h"
#include "tests/support/fast_controller.h"

namespace otbor::testing {

ClosedLoopRun RunColumnThroughTheTails(const column::ColumnSetup& setup, std::uint32_t seed,
                                       const std::filesystem::path& scratch, std::chrono::hours limit,
                                       const ValveFlow& flow, bool correctForPressure) {
    FastController controller(scratch / "temp.txt", flow);
    if (correctForPressure) controller.CorrectForPressure();
    column::ColumnModel column(setup, seed);
    ClosedLoopRun run;
    std::optional<column::ModelTime> tailsFrom;
    while (column.Now() < limit && (!tailsFrom || column.Now() - *tailsFrom < std::chrono::minutes(30))) {
        const bool boundary = controller.Ticker().IsCycleBoundary();
        controller.Period(column);
        const column::ColumnTruth& truth = column.Truth();
        if (!tailsFrom && truth.phase == column::Phase::kTails) tailsFrom = truth.time;
        run.periods.push_back({truth.time, truth.phase, truth.temperatures, controller.PulseLength(), boundary,
                               LenientNumber(controller.State().T[1]), LenientNumber(controller.State().T[2]),
                               truth.collected.Total().Millilitres(), truth.separableMlPerHour});
    }
    run.truth = column.Truth();
    run.state = controller.State();
    return run;
}

}  // namespace otbor::testing
