// The weather under the packing threshold: the two scenarios whose barometer falls and
// rises 20 hPa, each with the law's threshold fixed and corrected for the pressure,
// against the same run at constant pressure, by the minutes of over-taking, the minutes
// shut by the tolerance stop and the clean body collected.

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/report_table.h"
#include "column/scenarios.h"
#include "tests/support/closed_loop_run.h"
#include "tests/support/take_off_figures.h"

namespace {

using namespace otbor;
using testing::TakeOffFigures;

constexpr std::uint32_t kSeed = 1;
constexpr double kTargetShare = 0.10;

TakeOffFigures Run(const char* scenario, bool corrected) {
    const testing::ClosedLoopRun run = testing::RunColumnThroughTheTails(
        column::FindScenario(scenario)->column, kSeed, std::chrono::hours(12),
        {.correctForPressure = corrected});
    return testing::TakeOffFiguresOf(run);
}

bool WithinTarget(double value, double constant) { return std::abs(value - constant) <= kTargetShare * constant; }

// A row of the constant pressure's figure, the fixed threshold's and the corrected one's,
// the corrected one judged; a miss says by how much.
void AddRow(ReportTable& table, const std::string& figure, double constant, double fixed, double corrected,
            int decimals, const std::string& unit) {
    const bool met = WithinTarget(corrected, constant);
    std::string target = "с поправкой ±10 %";
    if (!met && constant > 0) {
        target += ": отличие " + Figure(std::abs(corrected - constant) / constant * 100, 0, "%");
    }
    table.Add(figure, {Figure(constant, decimals, unit), Figure(fixed, decimals, unit), Figure(corrected, decimals, unit)},
              target, ReportTable::Judge(met));
}

}  // namespace

int main() {
    const TakeOffFigures constant = Run("normal", false);
    bool allMet = true;
    for (const char* scenario : {"pressure-falling", "pressure-rising"}) {
        const TakeOffFigures fixed = Run(scenario, false);
        const TakeOffFigures corrected = Run(scenario, true);
        ReportTable table(std::string("Сценарий ") + scenario + " (seed " + std::to_string(kSeed) +
                          "): постоянное давление / порог без поправки / с поправкой");
        AddRow(table, "перебор отбора (выше разделяемого на 10 %)", constant.overTakingMinutes, fixed.overTakingMinutes,
               corrected.overTakingMinutes, 1, "мин");
        AddRow(table, "закрыто допуском", constant.toleranceStopMinutes, fixed.toleranceStopMinutes,
               corrected.toleranceStopMinutes, 1, "мин");
        AddRow(table, "чистое тело", constant.cleanBodyMl, fixed.cleanBodyMl, corrected.cleanBodyMl, 1, "мл");
        table.Print();
        allMet = allMet && WithinTarget(corrected.overTakingMinutes, constant.overTakingMinutes) &&
                 WithinTarget(corrected.toleranceStopMinutes, constant.toleranceStopMinutes) &&
                 WithinTarget(corrected.cleanBodyMl, constant.cleanBodyMl);
    }
    return allMet ? 0 : 1;
}
