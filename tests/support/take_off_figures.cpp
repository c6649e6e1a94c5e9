#include "tests/support/take_off_figures.h"

#include "controller/text_forms.h"

namespace otbor::testing {
namespace {

constexpr double kPeriodHours = 2.5 / 3600;
constexpr double kOverTakingShare = 1.10;

bool TakingOff(column::Phase phase) { return phase == column::Phase::kHeads || phase == column::Phase::kBody; }

}  // namespace

TakeOffFigures TakeOffFiguresOf(const ClosedLoopRun& run) {
    const double dephlegmatorThreshold = LenientNumber(ControlState{}.T2[1]);
    TakeOffFigures figures;
    double collectedBefore = 0;
    for (const LoopPeriod& period : run.periods) {
        const double mlPerHour = (period.collectedMl - collectedBefore) / kPeriodHours;
        collectedBefore = period.collectedMl;
        if (!TakingOff(period.phase)) continue;
        if (mlPerHour > kOverTakingShare * period.separableMlPerHour) figures.overTakingMinutes += kPeriodHours * 60;
        if (period.pulseMs == 0 && period.dephlegmatorAverage <= dephlegmatorThreshold) {
            figures.toleranceStopMinutes += kPeriodHours * 60;
        }
    }
    figures.cleanBodyMl = run.truth.collected.body.Millilitres();
    return figures;
}

}  // namespace otbor::testing
