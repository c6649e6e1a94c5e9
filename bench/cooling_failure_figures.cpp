// The cooling failure on the simulated column, the controller's tick on a fake clock,
// three times: without a heater output, with one (every dephlegmator reading judged as
// it comes, and each boundary's average), and with one and a flow meter on the cooling
// water: how much vapour the failure lets past the dephlegmator, and how soon after the
// water's stop the operator is told and the heater's line goes to 0.
//
// Every moment is the model's own truth and the controller's own decisions: the water's
// stop is where the scenario's failure fell in each run (a few minutes into its take-off,
// with the heater's permit given at the start, as in the demo), the vapour lost is what the model could not condense, the
// heater's line is at 0 when the controller withdrew the permit (on the fake clock the
// withdrawal and its write happen at the same time; the real program adds only that
// tick's or that look's own time, which the program's timing bench measures).

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <utility>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/report_table.h"
#include "column/run_summary.h"
#include "column/scenarios.h"
#include "controller/text_forms.h"
#include "sim/program_take_off.h"
#include "tests/support/closed_loop_run.h"
#include "tests/support/fast_controller.h"
#include "tests/support/scratch_directory.h"

namespace {

using namespace otbor;
using column::ModelTime;

constexpr std::uint32_t kSeed = 1;
constexpr double kLoggerIntervalSeconds = 2;  // otbor-logger's default
// The vapour lost with the heater output, against what is lost without it.
constexpr double kMostLostShareByReadings = 0.1;
constexpr double kMostLostShareWithFlowMeter = 0.02;
// From the water's stop to the heater's line at 0.
constexpr double kLongestCutByReadings = 30;
constexpr double kLongestCutWithFlowMeter = 5;
constexpr auto kAfterTheFailure = std::chrono::minutes(10);

double Seconds(ModelTime time) { return std::chrono::duration<double>(time).count(); }

struct Moments {
    std::optional<ModelTime> firstDistillate;     // the first period whose pulse took some off
    std::optional<ModelTime> waterStopped;        // the scenario's failure, where it fell in this run
    std::optional<ModelTime> truePassed;          // the true dephlegmator first over its threshold
    std::optional<ModelTime> firstBoundaryAbove;  // the first boundary whose average is
    std::optional<ModelTime> cycle;               // from the first boundary to the second
    std::optional<ModelTime> told;                // the first red problem of the cooling
};

Moments MomentsOf(const testing::ClosedLoopRun& run, double threshold) {
    Moments moments;
    moments.waterStopped = run.truth.coolingFailedAt;
    std::optional<ModelTime> lastBoundary;
    for (const testing::LoopPeriod& period : run.periods) {
        if (!moments.firstDistillate && period.collectedMl > 0) moments.firstDistillate = period.start;
        if (!moments.truePassed && period.truth.dephlegmator > threshold) moments.truePassed = period.time;
        if (!period.cycleBoundary) continue;
        if (lastBoundary && !moments.cycle) moments.cycle = period.start - *lastBoundary;
        lastBoundary = period.start;
        if (!moments.firstBoundaryAbove && period.dephlegmatorAverage > threshold) {
            moments.firstBoundaryAbove = period.start;
        }
    }
    moments.told = run.overheatToldAt;
    if (run.waterStoppedAt && (!moments.told || *run.waterStoppedAt < *moments.told)) moments.told = run.waterStoppedAt;
    return moments;
}

// "12.5 с", or a dash where either moment never came.
std::string Between(const std::optional<ModelTime>& from, const std::optional<ModelTime>& to) {
    if (!from || !to) return "—";
    return Figure(Seconds(*to - *from), 1, "с");
}

// The column's clock, "00:30:05", or a dash.
std::string At(const std::optional<ModelTime>& time) { return time ? column::ClockText(*time) : "—"; }

// What the controller counted and what really flowed from the period that began at
// `from` to the run's end, ml.
struct Volumes {
    double counted = 0;
    double flowed = 0;
};

std::optional<Volumes> VolumesFrom(const testing::ClosedLoopRun& run, const std::optional<ModelTime>& from) {
    if (!from || run.periods.empty()) return std::nullopt;
    Volumes before;
    for (const testing::LoopPeriod& period : run.periods) {
        if (period.start >= *from) break;
        before = {period.countedMl, period.collectedMl};
    }
    const testing::LoopPeriod& last = run.periods.back();
    return Volumes{last.countedMl - before.counted, last.collectedMl - before.flowed};
}

// "0.00 мл (вытекло 0.00 мл)", or a dash.
std::string VolumesText(const std::optional<Volumes>& volumes) {
    if (!volumes) return "—";
    return Figure(volumes->counted, 2, "мл") + " (вытекло " + Figure(volumes->flowed, 2, "мл") + ")";
}

bool Within(const std::optional<ModelTime>& from, const std::optional<ModelTime>& to, double seconds) {
    return from && to && Seconds(*to - *from) <= seconds;
}

struct Interlock {
    bool heater;
    bool flowMeter;
};
constexpr Interlock kInterlocks[] = {{false, false}, {true, false}, {true, true}};

// A judged row's value in its own run's column.
std::vector<std::string> InColumn(std::size_t run, const std::string& value) {
    std::vector<std::string> values(std::size(kInterlocks), "—");
    values[run] = value;
    return values;
}

// The three runs of `setup` side by side; the targets missed go into `missed`.
void PrintRuns(const column::ColumnSetup& setup, const std::string& title, std::vector<std::string>& missed) {
    const double threshold = LenientNumber(ControlState{}.T2[1]);
    std::vector<testing::ClosedLoopRun> runs;
    std::vector<Moments> moments;
    for (const Interlock& interlock : kInterlocks) {
        runs.push_back(
            testing::RunColumnPastItsCoolingFailure(setup, kSeed, kAfterTheFailure, interlock.heater, interlock.flowMeter));
        moments.push_back(MomentsOf(runs.back(), threshold));
    }
    const testing::ClosedLoopRun& without = runs[0];
    const testing::ClosedLoopRun& byReadings = runs[1];
    const testing::ClosedLoopRun& withFlowMeter = runs[2];
    const double cycle = moments[0].cycle ? Seconds(*moments[0].cycle) : 0;
    const double trueTarget = 2 * cycle + kLoggerIntervalSeconds;

    const column::CoolingFailure& failure = *setup.coolingFailure;
    ReportTable table(title + " (seed " + std::to_string(kSeed) + ", ложные часы, нагрев разрешён с начала, " +
                      Figure(Seconds(failure.lasting) / 60, 0, "мин") + " без воды через " +
                      Figure(Seconds(failure.from) / 60, 0, "мин") +
                      " после начала отбора): без выхода нагрева / с --heater / с --heater и датчиком расхода воды");
    const auto each = [&](auto value) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < runs.size(); ++i) values.push_back(value(runs[i], moments[i]));
        return values;
    };
    const double lostWithout = without.truth.lostVapour.Millilitres();
    const auto lostShare = [&](const testing::ClosedLoopRun& run) {
        return lostWithout > 0 ? run.truth.lostVapour.Millilitres() / lostWithout : 0;
    };
    table.Add("Первый дистиллят", each([](const testing::ClosedLoopRun&, const Moments& m) { return At(m.firstDistillate); }));
    table.Add("Вода пропала", each([](const testing::ClosedLoopRun&, const Moments& m) { return At(m.waterStopped); }));
    table.Add("Пар мимо дефлегматора (как дистиллят)", each([](const testing::ClosedLoopRun& run, const Moments&) {
                  return Figure(run.truth.lostVapour.Millilitres(), 1, "мл");
              }));
    const bool lossByReadings = lostShare(byReadings) <= kMostLostShareByReadings;
    const bool lossWithFlowMeter = lostShare(withFlowMeter) <= kMostLostShareWithFlowMeter;
    table.Add("Пар с нагревом / без: по показаниям", InColumn(1, Figure(lostShare(byReadings), 3, "")),
              "≤ " + Figure(kMostLostShareByReadings, 1, ""), ReportTable::Judge(lossByReadings));
    table.Add("Пар с нагревом / без: с датчиком расхода", InColumn(2, Figure(lostShare(withFlowMeter), 3, "")),
              "≤ " + Figure(kMostLostShareWithFlowMeter, 2, ""), ReportTable::Judge(lossWithFlowMeter));
    table.Add("Истинная температура дефлегматора выше порога",
              each([](const testing::ClosedLoopRun&, const Moments& m) { return At(m.truePassed); }));
    table.Add("Первая граница цикла выше порога",
              each([](const testing::ClosedLoopRun&, const Moments& m) { return At(m.firstBoundaryAbove); }));
    table.Add("От остановки воды до красной неполадки",
              each([](const testing::ClosedLoopRun&, const Moments& m) { return Between(m.waterStopped, m.told); }));
    const std::optional<ModelTime>& stoppedByReadings = moments[1].waterStopped;
    const std::optional<ModelTime>& stoppedWithFlowMeter = moments[2].waterStopped;
    const bool cutByReadings = Within(stoppedByReadings, byReadings.heaterWithdrawnAt, kLongestCutByReadings);
    const bool cutWithFlowMeter = Within(stoppedWithFlowMeter, withFlowMeter.heaterWithdrawnAt, kLongestCutWithFlowMeter);
    table.Add("От остановки воды до линии нагрева 0: по показаниям",
              InColumn(1, Between(stoppedByReadings, byReadings.heaterWithdrawnAt)),
              "≤ " + Figure(kLongestCutByReadings, 0, "с"), ReportTable::Judge(cutByReadings));
    table.Add("От остановки воды до линии нагрева 0: с датчиком расхода",
              InColumn(2, Between(stoppedWithFlowMeter, withFlowMeter.heaterWithdrawnAt)),
              "≤ " + Figure(kLongestCutWithFlowMeter, 0, "с"), ReportTable::Judge(cutWithFlowMeter));
    // Without the heater output the readings alone tell the operator.
    const bool toldInTime = Within(moments[0].truePassed, moments[0].told, trueTarget) ||
                            (moments[0].told && moments[0].truePassed && *moments[0].told <= *moments[0].truePassed);
    table.Add("От истинной температуры выше порога до неполадки, без выхода нагрева",
              InColumn(0, Between(moments[0].truePassed, moments[0].told)),
              "≤ " + Figure(trueTarget, 1, "с") + " (2 цикла + " + Figure(kLoggerIntervalSeconds, 0, "с") + ")",
              ReportTable::Judge(toldInTime));
    // Nothing boils once the permit is withdrawn: the take-off stays closed from then on.
    const std::optional<Volumes> afterCutByReadings = VolumesFrom(byReadings, byReadings.heaterWithdrawnAt);
    const std::optional<Volumes> afterCutWithFlowMeter = VolumesFrom(withFlowMeter, withFlowMeter.heaterWithdrawnAt);
    const bool nothingCounted = afterCutByReadings && afterCutByReadings->counted == 0 && afterCutWithFlowMeter &&
                                afterCutWithFlowMeter->counted == 0;
    table.Add("Насчитано с первой границы выше порога (со снятия разрешения)",
              {VolumesText(VolumesFrom(without, moments[0].firstBoundaryAbove)), VolumesText(afterCutByReadings),
               VolumesText(afterCutWithFlowMeter)},
              "0 мл", ReportTable::Judge(nothingCounted));
    table.Add("Нагрев остановлен (истина имитации)",
              each([](const testing::ClosedLoopRun& run, const Moments&) { return At(run.truth.heatingStoppedAt); }));
    table.Print();
    const std::pair<bool, const char*> targets[] = {
        {lossByReadings, "пар по показаниям"},
        {lossWithFlowMeter, "пар с датчиком расхода"},
        {cutByReadings, "линия нагрева 0 по показаниям"},
        {cutWithFlowMeter, "линия нагрева 0 с датчиком расхода"},
        {toldInTime, "неполадка без выхода нагрева"},
        {nothingCounted, "ничего не насчитано со снятия разрешения"},
    };
    for (const auto& [met, name] : targets) {
        if (!met) missed.push_back(title + ": " + name);
    }
}

// The law's run as the demo starts it: otbor without the heater's permit, the operator
// giving it at once, the flow meter and the barometer wired; until the water fails.
column::ColumnTruth TheDemosLawUntilTheWaterFails(const column::ColumnSetup& scenario, const std::filesystem::path& scratch,
                                                  std::optional<ModelTime>& firstDistillate) {
    testing::FastController controller(scratch / "temp.txt");
    controller.WireHeaterGivenAfterTheStart();
    controller.WireFlowMeter();
    controller.CorrectForPressure();
    column::ColumnModel column(scenario, kSeed);
    while (!column.Truth().coolingFailedAt && column.Now() < std::chrono::hours(2)) {
        const testing::LoopPeriod period = testing::RunPeriod(controller, column);
        if (!firstDistillate && period.collectedMl > 0) firstDistillate = period.start;
    }
    return column.Truth();
}

// What `make demo SCENARIO=cooling-failure` makes the operator wait for, the heating
// given at once: without the run program, and with it begun at once from the warm-up with
// the demo's settings, as the demo's otbor counts (no calibration, the barometer's
// correction), every jar change confirmed at once.
void PrintTheDemosWait(const column::ColumnSetup& scenario) {
    const testing::ScratchDirectory scratch;
    std::optional<ModelTime> firstDistillate;
    const column::ColumnTruth law = TheDemosLawUntilTheWaterFails(scenario, scratch.Path(), firstDistillate);
    sim::ControllerSetup controller;
    controller.barometer = true;
    sim::RunProgramTakeOff runProgram(sim::DemoProgramSettings(), controller.flow);
    const testing::ClosedLoopRun program =
        testing::RunColumnWithProgram(scenario, kSeed, controller, runProgram, std::chrono::hours(4));
    std::optional<ModelTime> body;
    for (const sim::StageTime& stage : program.stages) {
        if (stage.name == program::StageName(program::Stage::kBody)) body = stage.start;
    }
    const auto minutes = [](const std::optional<ModelTime>& time) {
        return time ? Figure(Seconds(*time) / 60, 1, "мин") : std::string("—");
    };
    std::printf("make demo SCENARIO=cooling-failure, нагрев разрешён сразу: без программы прогона первый дистиллят "
                "через %s, вода пропадает через %s;\nс программой (настройки демонстрации, смены ёмкостей "
                "подтверждены сразу) стадия «Тело» с %s, вода пропадает через %s.\n\n",
                minutes(firstDistillate).c_str(), minutes(law.coolingFailedAt).c_str(), minutes(body).c_str(),
                minutes(program.truth.coolingFailedAt).c_str());
}

}  // namespace

int main() {
    const column::ColumnSetup& scenario = column::FindScenario("cooling-failure")->column;
    PrintTheDemosWait(scenario);
    std::vector<std::string> missed;
    PrintRuns(scenario, "Отказ охлаждения, сценарий cooling-failure", missed);
    // The water left off until someone comes: without the interlock the loss grows with
    // the failure, with it the loss is what passed before the heating was cut.
    column::ColumnSetup longer = scenario;
    longer.coolingFailure->lasting = std::chrono::minutes(30);
    PrintRuns(longer, "Тот же отказ, пока его не заметят", missed);
    std::printf("Время на ложных часах; новые показания и расход судятся каждые 0.5 с и перед каждым тактом.\n"
                "Настоящая программа добавляет к снятию разрешения только время своего такта или взгляда\n"
                "(таблицы «Программа целиком» выше).\n");
    for (const std::string& target : missed) std::printf("Цель не достигнута: %s\n", target.c_str());
    return missed.empty() ? 0 : 1;
}
