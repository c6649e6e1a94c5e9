// The volume otbor counts against what really flowed, on the simulated column's normal
// run, with «Ждать прогрева колонны» unticked and ticked, counted with the standard flow
// and with a calibration. Without the wait the law opens fully while the packing is
// still cold, and those pulses find the take-off line dry: counted, they never flowed.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/report_table.h"
#include "column/model_valve.h"
#include "column/scenarios.h"
#include "controller/text_forms.h"
#include "tests/support/closed_loop_run.h"

namespace {

using namespace otbor;

constexpr std::uint32_t kSeed = 1;
constexpr double kAllowedShare = 0.02;

struct Variant {
    std::string name;
    ValveFlow flow;
    bool wait;
};

}  // namespace

int main() {
    // The calibration the model's valve would give a perfect fit (otbor-calibrate's own
    // fit on it is tested to land within 2 % of the volume).
    const ValveFlow calibrated{column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs};
    const std::vector<Variant> variants = {{"стандарт, без ожидания", {}, false},
                                           {"стандарт, ожидание", {}, true},
                                           {"калибровка, без ожидания", calibrated, false},
                                           {"калибровка, ожидание", calibrated, true}};
    std::vector<std::string> names, counted, flowed, dry, off, allowed;
    bool met = false;
    for (const Variant& variant : variants) {
        const testing::ClosedLoopRun run = testing::RunColumnThroughTheTails(
            column::FindScenario("normal")->column, kSeed, std::chrono::hours(12),
            {.flow = variant.flow, .waitForWarmUp = variant.wait});
        const double countedMl = LenientNumber(run.state.ml);
        const double trueMl = run.truth.collected.Total().Millilitres();
        const double allowedMl = kAllowedShare * trueMl + testing::RoundingBound(testing::PulsedPeriods(run));
        names.push_back(variant.name);
        counted.push_back(Figure(countedMl, 2, "мл"));
        flowed.push_back(Figure(trueMl, 2, "мл"));
        dry.push_back(std::to_string(run.truth.valve.dryPulses) + " (" + Figure(run.truth.valve.dryOpenMs / 1000, 1, "с") + ")");
        off.push_back(Figure(countedMl - trueMl, 2, "мл") + " (" + Figure(100 * (countedMl - trueMl) / trueMl, 1, "%") + ")");
        allowed.push_back(Figure(allowedMl, 2, "мл"));
        if (variant.wait && variant.flow == calibrated) met = std::abs(countedMl - trueMl) <= allowedMl;
    }
    ReportTable table("Насчитанный и настоящий объём на имитации колонны, сценарий normal, seed " + std::to_string(kSeed) +
                      ", до получаса хвостов; «Ждать прогрева колонны» снята / поставлена");
    table.Add("Расход клапана, ожидание прогрева", names);
    table.Add("otbor насчитал", counted);
    table.Add("Прошло на деле", flowed);
    table.Add("Сухих импульсов (открыт)", dry);
    table.Add("Насчитано сверх", off, "калибровка и ожидание: ≤ 2 % + округление", ReportTable::Judge(met));
    table.Add("2 % + по 0.005 мл за период с импульсом", allowed);
    table.Print();
    return 0;
}
