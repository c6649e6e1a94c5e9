// The controller's own tick against the simulated column, through whole runs of hours
// on a fake clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "column/scenarios.h"
#include "controller/text_forms.h"
#include "tests/support/closed_loop_run.h"
#include "tests/support/fast_controller.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/take_off_figures.h"

namespace otbor {
namespace {

using column::Phase;
using testing::ClosedLoopRun;
using testing::LoopPeriod;

// The default setpoints.
constexpr double kDephlegmatorThreshold = 78;
constexpr double kPackingThreshold = 78;
constexpr double kTolerance = 0.3;
constexpr int kPeriodsPerCycle = 5 + 1;
constexpr double kControllerMlPerMs = 0.146 / 150;  // what the controller counts

ClosedLoopRun RunScenario(const char* scenario) {
    return testing::RunColumnThroughTheTails(column::FindScenario(scenario)->column, 7);
}

const ClosedLoopRun& NormalRun() {
    static const ClosedLoopRun run = RunScenario("normal");
    return run;
}

// Where the packing sat halfway through the body.
double BodyPackingCelsius(const ClosedLoopRun& run) {
    std::vector<const LoopPeriod*> body;
    for (const LoopPeriod& period : run.periods) {
        if (period.phase == Phase::kBody) body.push_back(&period);
    }
    return body.empty() ? 0 : body[body.size() / 2]->truth.packing;
}

TEST(ClosedLoopTest, ARunGoesFromTheWarmUpThroughHeadsAndBodyIntoTheTailsInHours) {
    const ClosedLoopRun& run = NormalRun();
    std::vector<Phase> phases;
    for (const LoopPeriod& period : run.periods) {
        if (phases.empty() || phases.back() != period.phase) phases.push_back(period.phase);
    }
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::kWarmUp, Phase::kStabilising, Phase::kHeads, Phase::kBody,
                                          Phase::kTails}));
    const double hours = std::chrono::duration<double, std::ratio<3600>>(run.truth.time).count();
    EXPECT_GT(hours, 3);
    EXPECT_LT(hours, 10);
    // Most of what was taken off is clean body, and most of the charge's alcohol.
    const column::Fractions& collected = run.truth.collected;
    EXPECT_GT(collected.body.Millilitres(), 0.7 * collected.Total().Millilitres());
    EXPECT_GT(collected.body.ethanol, 0.6 * column::ColumnModel(column::FindScenario("normal")->column, 7).Charged().ethanol);
    // The tails: the still is spent, what comes over is no longer clean, and the packing
    // has warmed from where it sat in the body to the top of its band.
    EXPECT_LT(run.truth.stillStrength, 0.01);
    EXPECT_GT(collected.tails.Millilitres(), 0);
    EXPECT_GT(run.periods.back().truth.packing, BodyPackingCelsius(run) + 0.05);
    EXPECT_GT(run.periods.back().truth.packing, kPackingThreshold + kTolerance - 0.05);
}

// In the body the packing stays in its band and the open time follows it between the
// band's ends.
TEST(ClosedLoopTest, TheTakeOffIsRegulatedWhileThePackingSitsInItsBand) {
    const ClosedLoopRun& run = NormalRun();
    int bodyBoundaries = 0;
    int inBand = 0;
    std::vector<int> openTimes;
    for (std::size_t i = 0; i + 1 < run.periods.size(); ++i) {
        const LoopPeriod& boundary = run.periods[i];
        if (!boundary.cycleBoundary || boundary.phase != Phase::kBody) continue;
        ++bodyBoundaries;
        const double excess = boundary.packingAverage - kPackingThreshold;
        if (excess < 0 || excess > kTolerance) continue;
        ++inBand;
        // The pulse of this cycle, which the boundary set by the packing's average.
        SCOPED_TRACE(boundary.packingAverage);
        EXPECT_GE(boundary.pulseMs, 71);
        EXPECT_LE(boundary.pulseMs, 713);
        openTimes.push_back(boundary.pulseMs);
    }
    ASSERT_GT(bodyBoundaries, 500);
    EXPECT_GT(inBand, bodyBoundaries * 9 / 10);
    // Regulated, not stuck: the open time moves with the packing (over a narrow range:
    // its stage warms by hundredths of a degree between the take-offs the band allows).
    const auto [shortest, longest] = std::minmax_element(openTimes.begin(), openTimes.end());
    EXPECT_GT(*longest - *shortest, 15);
    const double bodyHours = std::count_if(run.periods.begin(), run.periods.end(),
                                           [](const LoopPeriod& p) { return p.phase == Phase::kBody; }) *
                             2.5 / 3600;
    const double bodyMlPerHour = run.truth.collected.body.Millilitres() / bodyHours;
    EXPECT_GT(bodyMlPerHour, 50);
    // Far below what the column separates (about 800 ml/h at its start): the top cannot
    // boil below the azeotrope, so the default band allows at most about 130 ml/h.
    EXPECT_LT(bodyMlPerHour, 130);
}

// A period in which every reading of the cycle before showed the dephlegmator over its
// threshold gives no pulse; once the cooling is back the take-off goes on.
TEST(ClosedLoopTest, TheValveStaysShutWhileTheDephlegmatorIsOverItsThreshold) {
    const ClosedLoopRun run = RunScenario("cooling-failure");
    int warmStreak = 0;
    int shutPeriods = 0;
    bool reopened = false;
    for (const LoopPeriod& period : run.periods) {
        if (warmStreak >= 2 * kPeriodsPerCycle) {
            EXPECT_EQ(period.pulseMs, 0) << std::chrono::duration_cast<std::chrono::seconds>(period.time).count();
            ++shutPeriods;
        }
        if (shutPeriods > 0 && period.truth.dephlegmator < kDephlegmatorThreshold - 10 && period.pulseMs > 0) {
            reopened = true;
        }
        warmStreak = period.truth.dephlegmator > kDephlegmatorThreshold ? warmStreak + 1 : 0;
    }
    EXPECT_GT(shutPeriods, 30);  // most of the three minutes
    EXPECT_TRUE(reopened);
}

// The scenario's water fails five minutes after the law began to take off, however long
// the column took to get there.
TEST(ClosedLoopTest, TheScenariosCoolingFailsFiveMinutesAfterTheFirstDistillate) {
    const column::ColumnSetup& setup = column::FindScenario("cooling-failure")->column;
    const ClosedLoopRun run = testing::RunColumnPastItsCoolingFailure(setup, 7, std::chrono::minutes(1), true, true);
    const auto first = std::find_if(run.periods.begin(), run.periods.end(),
                                    [](const LoopPeriod& period) { return period.collectedMl > 0; });
    ASSERT_NE(first, run.periods.end());
    ASSERT_TRUE(run.truth.coolingFailedAt);
    EXPECT_GE(*run.truth.coolingFailedAt, first->start + std::chrono::minutes(5));
    EXPECT_LE(*run.truth.coolingFailedAt, first->time + std::chrono::minutes(5));
    ASSERT_TRUE(run.waterStoppedAt);
    EXPECT_GE(*run.waterStoppedAt, *run.truth.coolingFailedAt);
}

// The first boundary whose cycle average of the dephlegmator is over its threshold.
std::optional<column::ModelTime> FirstOverheatedBoundary(const ClosedLoopRun& run) {
    for (const LoopPeriod& period : run.periods) {
        if (period.cycleBoundary && period.dephlegmatorAverage > kDephlegmatorThreshold) return period.start;
    }
    return std::nullopt;
}

// With the heater output the heating stops at the reading that first shows the
// overheating, before any boundary's average is over the threshold, and stays off after
// the water is back: the vapour lost is what passed before that reading, however long
// the water stays off. Without it the still boils on, and the alarm comes by the
// readings no later than at the first overheated boundary.
TEST(ClosedLoopTest, TheHeaterInterlockStopsTheHeatingAtTheFirstReadingThatShowsTheOverheating) {
    column::ColumnSetup setup = column::FindScenario("cooling-failure")->column;
    setup.coolingFailure->lasting = std::chrono::minutes(30);
    const ClosedLoopRun without = testing::RunColumnPastItsCoolingFailure(setup, 7, std::chrono::minutes(10), false);
    const ClosedLoopRun with = testing::RunColumnPastItsCoolingFailure(setup, 7, std::chrono::minutes(10), true);

    const std::optional<column::ModelTime> overheated = with.overheatToldAt;
    const std::optional<column::ModelTime> firstBoundaryOver = FirstOverheatedBoundary(without);
    ASSERT_TRUE(overheated);
    ASSERT_TRUE(firstBoundaryOver);
    ASSERT_TRUE(with.truth.coolingFailedAt);
    EXPECT_GT(*overheated, *with.truth.coolingFailedAt);
    EXPECT_LT(*overheated, *firstBoundaryOver) << "told by the readings, before a cycle's average";
    EXPECT_EQ(with.heaterWithdrawnAt, overheated);
    EXPECT_EQ(with.truth.heatingStoppedAt, overheated);
    EXPECT_FALSE(with.truth.heating);
    ASSERT_TRUE(without.overheatToldAt);
    EXPECT_LE(*without.overheatToldAt, *firstBoundaryOver);
    EXPECT_FALSE(without.heaterWithdrawnAt);
    EXPECT_TRUE(without.truth.heating);

    const double lostWithout = without.truth.lostVapour.Millilitres();
    const double lostWith = with.truth.lostVapour.Millilitres();
    EXPECT_GT(lostWith, 0);
    EXPECT_LE(lostWith, 0.1 * lostWithout) << lostWith << " ml against " << lostWithout << " ml";
}

// The program can no longer see the cooling after two boundaries in a row without a
// dephlegmator reading: the heating stops at the second.
TEST(ClosedLoopTest, TheHeaterInterlockStopsTheHeatingWhenTheDephlegmatorIsLost) {
    const testing::ScratchDirectory scratch;
    testing::FastController controller(scratch / "temp.txt");
    controller.WireHeater();
    column::ColumnModel column(column::FindScenario("normal")->column, 7);
    // Into the heads, up to the end of a cycle; the next cycle has no reading at all.
    while (column.Truth().phase != Phase::kHeads || !controller.Ticker().IsCycleBoundary()) controller.Period(column);
    for (int period = 0; period < 2 * kPeriodsPerCycle; ++period) controller.Period(column, true);
    EXPECT_FALSE(controller.HeaterWithdrawnAt()) << "one boundary without a reading is not yet a lost dephlegmator";
    ASSERT_TRUE(controller.Ticker().IsCycleBoundary());
    const column::ModelTime secondBoundary = column.Now();
    controller.Period(column, true);
    EXPECT_EQ(controller.HeaterWithdrawnAt(), secondBoundary);
    EXPECT_EQ(column.Truth().heatingStoppedAt, secondBoundary);
    EXPECT_FALSE(controller.OverheatToldAt());
}

// otbor starts without the heater's permit and the operator gives it at once: the law
// would open fully on the cold packing, but the take-off stays held until a boundary
// finds the packing within 3 °C of its threshold, and goes on from there.
TEST(ClosedLoopTest, APermitGivenAfterTheStartHoldsTheTakeOffUntilThePackingIsWarm) {
    const testing::ScratchDirectory scratch;
    testing::FastController controller(scratch / "temp.txt");
    controller.WireHeaterGivenAfterTheStart();
    column::ColumnModel column(column::FindScenario("normal")->column, 7);
    bool warm = false;
    long pulsedAfter = 0;
    while (column.Now() < std::chrono::minutes(10)) {
        const LoopPeriod period = testing::RunPeriod(controller, column);
        // The boundary's own period already goes by its judgement.
        if (period.cycleBoundary && period.packingAverage >= kPackingThreshold - 3) warm = true;
        if (!warm) {
            EXPECT_EQ(period.pulseMs, 0) << std::chrono::duration_cast<std::chrono::seconds>(period.start).count();
        }
        pulsedAfter += warm && period.pulseMs > 0;
    }
    EXPECT_TRUE(warm);
    EXPECT_GT(pulsedAfter, 0);
    EXPECT_TRUE(column.Truth().heating);
    EXPECT_FALSE(controller.HeaterWithdrawnAt());
}

// The controller counts 0.146 ml per 150 ms of every pulse; the column's valve passes
// its own flow after its dead time, and nothing while the take-off line is dry. So the
// controller's `ml` follows from the true volume and the valve's figures, to within the
// rounding of `ml` to two decimals after every period with a pulse (a period without one
// adds an exact 0).
TEST(ClosedLoopTest, TheControllersVolumeStandsToTheTrueOneAsTheFlowsDo) {
    const ClosedLoopRun& run = NormalRun();
    const column::ModelValve& valve = column::kModelValve;
    const column::ValvePulses& pulses = run.truth.valve;
    double givenMs = 0;
    long pulsedPeriods = 0;
    for (const LoopPeriod& period : run.periods) {
        givenMs += period.pulseMs;
        pulsedPeriods += period.pulseMs > 0;
    }
    // The column saw every pulse the controller gave, each as long as it was given.
    EXPECT_EQ(pulses.pulses, pulsedPeriods);
    EXPECT_DOUBLE_EQ(pulses.openMs, givenMs);

    const long wetPulses = pulses.pulses - pulses.dryPulses;
    const double trueMl = run.truth.collected.Total().Millilitres();
    const double expected =
        kControllerMlPerMs * (trueMl / valve.millilitresPerMs + wetPulses * valve.deadTimeMs + pulses.dryOpenMs);
    EXPECT_NEAR(LenientNumber(run.state.ml), expected, 0.005 * static_cast<double>(pulsedPeriods));
    // And the controller really overstates: the model's valve is not the one it assumes.
    EXPECT_GT(LenientNumber(run.state.ml), 1.2 * trueMl);
    EXPECT_GT(wetPulses, 1000);
}

double Hours(const ClosedLoopRun& run) { return std::chrono::duration<double, std::ratio<3600>>(run.truth.time).count(); }

// 20 hPa of weather over the run. With the packing threshold fixed, a falling barometer
// keeps the packing under it and the law takes off at its most until the column runs
// into the tails early, and a rising one shuts the take-off for good; corrected for the
// pressure, the run is the constant pressure's.
TEST(ClosedLoopTest, TheCorrectedThresholdKeepsARunOfChangingWeatherAsAtConstantPressure) {
    const testing::TakeOffFigures constant = testing::TakeOffFiguresOf(NormalRun());
    for (const char* scenario : {"pressure-falling", "pressure-rising"}) {
        SCOPED_TRACE(scenario);
        const column::ColumnSetup& setup = column::FindScenario(scenario)->column;
        const ClosedLoopRun fixed = testing::RunColumnThroughTheTails(setup, 7);
        const ClosedLoopRun corrected =
            testing::RunColumnThroughTheTails(setup, 7, std::chrono::hours(12), {.correctForPressure = true});

        const testing::TakeOffFigures figures = testing::TakeOffFiguresOf(corrected);
        EXPECT_NEAR(figures.cleanBodyMl, constant.cleanBodyMl, 0.1 * constant.cleanBodyMl);
        EXPECT_LE(figures.overTakingMinutes, constant.overTakingMinutes * 1.1 + 0.25);  // a cycle's rounding
        EXPECT_LE(figures.toleranceStopMinutes, constant.toleranceStopMinutes * 1.5 + 0.25);
        EXPECT_NEAR(Hours(corrected), Hours(NormalRun()), 0.15 * Hours(NormalRun()));
        // The weather without the correction is no small matter.
        EXPECT_LT(testing::TakeOffFiguresOf(fixed).cleanBodyMl, 0.95 * constant.cleanBodyMl);
    }
}

// Without the wait the warm-up's full openings find the take-off line dry and are
// counted all the same; with it and a calibration the count is what flowed.
TEST(ClosedLoopTest, WithTheWarmUpWaitAndACalibrationTheCountIsWhatFlowed) {
    const ValveFlow calibrated{column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs};
    const ClosedLoopRun waited = testing::RunColumnThroughTheTails(column::FindScenario("normal")->column, 7,
                                                                   std::chrono::hours(12),
                                                                   {.flow = calibrated, .waitForWarmUp = true});
    EXPECT_GT(NormalRun().truth.valve.dryPulses, 10);
    EXPECT_EQ(waited.truth.valve.dryPulses, 0);
    const double trueMl = waited.truth.collected.Total().Millilitres();
    EXPECT_NEAR(LenientNumber(waited.state.ml), trueMl,
                0.02 * trueMl + testing::RoundingBound(testing::PulsedPeriods(waited)));
    EXPECT_GT(waited.truth.collected.body.Millilitres(), 0.7 * trueMl);
}

}  // namespace
}  // namespace otbor
