// The cooling failure on the simulated column, the controller's tick on a fake clock,
// once without a heater output and once with one: how much vapour the failure lets past
// the dephlegmator, and how soon the operator is told and the heating cut.
//
// On the fake clock a boundary's alarm and withdrawal happen at the boundary's own tick;
// the real program adds only that tick's own time, which the program's timing bench
// measures ("такты границы цикла").

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/report_table.h"
#include "column/run_summary.h"
#include "column/scenarios.h"
#include "controller/text_forms.h"
#include "tests/support/closed_loop_run.h"

namespace {

using namespace otbor;
using column::ModelTime;

constexpr std::uint32_t kSeed = 1;
constexpr double kLoggerIntervalSeconds = 2;  // otbor-logger's default
constexpr double kAtOnceSeconds = 1;
constexpr double kMostLostShare = 0.1;  // with the heater, of the vapour lost without it
constexpr auto kAfterTheFailure = std::chrono::minutes(10);

double Seconds(ModelTime time) { return std::chrono::duration<double>(time).count(); }

struct Moments {
    std::optional<ModelTime> truePassed;          // the true dephlegmator first over its threshold
    std::optional<ModelTime> firstBoundaryAbove;  // the first boundary whose average is
    std::optional<ModelTime> cycle;               // from the first boundary to the second
};

Moments MomentsOf(const testing::ClosedLoopRun& run, double threshold) {
    Moments moments;
    std::optional<ModelTime> lastBoundary;
    for (const testing::LoopPeriod& period : run.periods) {
        if (!moments.truePassed && period.truth.dephlegmator > threshold) moments.truePassed = period.time;
        if (!period.cycleBoundary) continue;
        if (lastBoundary && !moments.cycle) moments.cycle = period.start - *lastBoundary;
        lastBoundary = period.start;
        if (!moments.firstBoundaryAbove && period.dephlegmatorAverage > threshold) {
            moments.firstBoundaryAbove = period.start;
        }
    }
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

// The two runs of `setup`, without and with the heater output, side by side; whether
// every target was met.
bool PrintRuns(const column::ColumnSetup& setup, const std::string& title) {
    const column::CoolingFailure& failure = *setup.coolingFailure;
    const double threshold = LenientNumber(ControlState{}.T2[1]);
    std::vector<testing::ClosedLoopRun> runs;
    for (const bool heater : {false, true}) {
        runs.push_back(testing::RunColumnFor(setup, kSeed, failure.from + failure.lasting + kAfterTheFailure, heater));
    }
    const testing::ClosedLoopRun& without = runs[0];
    const testing::ClosedLoopRun& with = runs[1];
    const Moments moments = MomentsOf(without, threshold);
    const Moments withMoments = MomentsOf(with, threshold);
    const double cycle = moments.cycle ? Seconds(*moments.cycle) : 0;
    const double trueTarget = 2 * cycle + kLoggerIntervalSeconds;
    const std::string trueTargetText =
        "≤ " + Figure(trueTarget, 1, "с") + " (2 цикла + " + Figure(kLoggerIntervalSeconds, 0, "с") + ")";

    ReportTable table(title + " (seed " + std::to_string(kSeed) + ", ложные часы, " +
                      Figure(Seconds(failure.lasting) / 60, 0, "мин") + " без воды с " +
                      Figure(Seconds(failure.from) / 60, 0, "мин") + "): без выхода нагрева / с --heater");
    const double lostWithout = without.truth.lostVapour.Millilitres();
    const double lostWith = with.truth.lostVapour.Millilitres();
    table.Add("Пар мимо дефлегматора (как дистиллят)", {Figure(lostWithout, 1, "мл"), Figure(lostWith, 1, "мл")});
    const bool lossMet = lostWith <= kMostLostShare * lostWithout;
    const bool toldAtOnce = Within(moments.firstBoundaryAbove, without.overheatToldAt, kAtOnceSeconds) &&
                            Within(withMoments.firstBoundaryAbove, with.overheatToldAt, kAtOnceSeconds);
    const bool cutAtOnce = Within(withMoments.firstBoundaryAbove, with.heaterWithdrawnAt, kAtOnceSeconds);
    const bool toldInTime = Within(moments.truePassed, without.overheatToldAt, trueTarget) &&
                            Within(withMoments.truePassed, with.overheatToldAt, trueTarget);
    const bool cutInTime = Within(withMoments.truePassed, with.heaterWithdrawnAt, trueTarget);
    table.Add("Пар с нагревом / без", Figure(lostWith / lostWithout, 3, ""), "≤ " + Figure(kMostLostShare, 1, ""),
              ReportTable::Judge(lossMet));
    table.Add("Истинная температура дефлегматора выше порога", {At(moments.truePassed), At(withMoments.truePassed)});
    table.Add("Первая граница цикла выше порога", {At(moments.firstBoundaryAbove), At(withMoments.firstBoundaryAbove)});
    // The vapour lost before this no interlock acting on the threshold can save.
    table.Add("От отказа воды до первой границы выше порога",
              {Between(failure.from, moments.firstBoundaryAbove), Between(failure.from, withMoments.firstBoundaryAbove)});
    table.Add("От первой границы выше порога до уведомления",
              {Between(moments.firstBoundaryAbove, without.overheatToldAt),
               Between(withMoments.firstBoundaryAbove, with.overheatToldAt)},
              "≤ " + Figure(kAtOnceSeconds, 0, "с"), ReportTable::Judge(toldAtOnce));
    table.Add("От первой границы выше порога до снятия разрешения нагрева",
              {"нет выхода", Between(withMoments.firstBoundaryAbove, with.heaterWithdrawnAt)},
              "≤ " + Figure(kAtOnceSeconds, 0, "с"), ReportTable::Judge(cutAtOnce));
    table.Add("От истинной температуры выше порога до уведомления",
              {Between(moments.truePassed, without.overheatToldAt), Between(withMoments.truePassed, with.overheatToldAt)},
              trueTargetText, ReportTable::Judge(toldInTime));
    table.Add("От истинной температуры выше порога до снятия разрешения",
              {"нет выхода", Between(withMoments.truePassed, with.heaterWithdrawnAt)}, trueTargetText,
              ReportTable::Judge(cutInTime));
    // Nothing boils once the permit is withdrawn: the take-off stays closed from then on.
    const std::optional<Volumes> afterTheCut = VolumesFrom(with, with.heaterWithdrawnAt);
    const bool nothingCounted = afterTheCut && afterTheCut->counted == 0;
    table.Add("Насчитано с первой границы выше порога (со снятия разрешения)",
              {VolumesText(VolumesFrom(without, moments.firstBoundaryAbove)), VolumesText(afterTheCut)}, "0 мл",
              ReportTable::Judge(nothingCounted));
    table.Add("Нагрев остановлен (истина имитации)",
              {At(without.truth.heatingStoppedAt), At(with.truth.heatingStoppedAt)});
    table.Print();
    return lossMet && toldAtOnce && cutAtOnce && toldInTime && cutInTime && nothingCounted;
}

}  // namespace

int main() {
    const column::ColumnSetup& scenario = column::FindScenario("cooling-failure")->column;
    const bool scenarioMet = PrintRuns(scenario, "Отказ охлаждения, сценарий cooling-failure");
    // The water left off until someone comes: without the interlock the loss grows with
    // the failure, with it the loss is what passed before the alarm.
    column::ColumnSetup longer = scenario;
    longer.coolingFailure->lasting = std::chrono::minutes(30);
    const bool longerMet = PrintRuns(longer, "Тот же отказ, пока его не заметят");
    std::printf("Время на ложных часах с точностью до периода (2.5 с); настоящая программа добавляет к уведомлению\n"
                "и снятию разрешения только время такта границы цикла (таблицы «Программа целиком» выше).\n");
    return scenarioMet && longerMet ? 0 : 1;
}
