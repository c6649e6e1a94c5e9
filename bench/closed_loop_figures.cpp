// The controller's law against the simulated column, one whole run per scenario on a fake
// clock: what another control law would be judged by on the same column.

#include <cstdio>

#include "column/scenarios.h"
#include "controller/control_state.h"
#include "controller/text_forms.h"
#include "tests/support/closed_loop_run.h"

namespace {

using namespace otbor;

constexpr std::uint32_t kSeed = 1;
constexpr double kPeriodMinutes = 2.5 / 60;

struct Figures {
    double hours = 0;
    double packingAboveBandMinutes = 0;  // before the tails
    int dephlegmatorClosures = 0;        // cycles shut for the dephlegmator
};

Figures FiguresOf(const testing::ClosedLoopRun& run) {
    const ControlState defaults;
    const double threshold = LenientNumber(defaults.T2[1]);
    const double bandTop = LenientNumber(defaults.T2[2]) + LenientNumber(defaults.T2[3]);
    Figures figures;
    figures.hours = std::chrono::duration<double, std::ratio<3600>>(run.truth.time).count();
    for (const testing::LoopPeriod& period : run.periods) {
        if (period.phase != column::Phase::kTails && period.phase != column::Phase::kWarmUp &&
            period.phase != column::Phase::kStabilising && period.truth.packing > bandTop) {
            figures.packingAboveBandMinutes += kPeriodMinutes;
        }
        if (period.cycleBoundary && period.dephlegmatorAverage > threshold) ++figures.dephlegmatorClosures;
    }
    return figures;
}

}  // namespace

int main() {
    std::printf("Прогоны на имитации колонны, уставки по умолчанию, seed %u:\n", kSeed);
    for (const char* name : {"normal", "cooling-failure"}) {
        const testing::ClosedLoopRun run = testing::RunColumnThroughTheTails(column::FindScenario(name)->column, kSeed);
        const Figures figures = FiguresOf(run);
        const column::Fractions& collected = run.truth.collected;
        const double controllerMl = LenientNumber(run.state.ml);
        std::printf("%s: %.2f ч до получаса хвостов\n", name, figures.hours);
        std::printf("  отобрано на деле: головы %.1f мл, тело %.1f мл, хвосты %.1f мл\n", collected.heads.Millilitres(),
                    collected.body.Millilitres(), collected.tails.Millilitres());
        std::printf("  насадка выше порога + допуск: %.1f мин (от голов до хвостов)\n",
                    figures.packingAboveBandMinutes);
        std::printf("  циклов закрыто по дефлегматору: %d\n", figures.dephlegmatorClosures);
        std::printf("  otbor насчитал %.2f мл, на деле %.2f мл: в %.3f раза больше\n", controllerMl,
                    collected.Total().Millilitres(), controllerMl / collected.Total().Millilitres());
    }
    return 0;
}
