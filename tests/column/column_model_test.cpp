// The simulated column against physics it must obey, not against its own code: the
// azeotrope at total reflux, the mass balance, the order of the cuts, an overloaded
// column, the still's boiling point, the pressure, the heater and the cooling.

#include "column/column_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "column/alcohol_strength.h"
#include "column/ds18b20.h"
#include "column/ethanol_water.h"
#include "column/flow_meter_pulses.h"

namespace otbor::column {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr double kAzeotropeCelsius = 78.17;  // at the standard atmosphere (Evans, 1916)
constexpr ModelTime kPeriod = milliseconds(2500);
constexpr ModelTime kLongRun = std::chrono::hours(12);

// One pulse of `openMs` every 2.5 s for `duration`; an opening longer than the
// controller's 750 ms serves a fixed take-off rate.
void Pulses(ColumnModel& model, double openMs, ModelTime duration) {
    const ModelTime end = model.Now() + duration;
    while (model.Now() < end) {
        const ModelTime start = model.Now();
        model.SetValve(true, start);
        model.AdvanceTo(start + std::chrono::duration_cast<ModelTime>(std::chrono::duration<double, std::milli>(openMs)));
        model.SetValve(false, model.Now());
        model.AdvanceTo(start + kPeriod);
    }
}

// The pulse that takes `mlPerHour` off through the model's valve.
double OpenMsFor(double mlPerHour) {
    const double perPeriod = mlPerHour * std::chrono::duration<double, std::ratio<3600>>(kPeriod).count();
    return perPeriod / kModelValve.millilitresPerMs + kModelValve.deadTimeMs;
}

// At a fixed rate until the tails have lasted half an hour.
void TakeOffThroughTheTails(ColumnModel& model, double mlPerHour) {
    std::optional<ModelTime> tails;
    while (model.Now() < kLongRun && (!tails || model.Now() - *tails < minutes(30))) {
        Pulses(model, OpenMsFor(mlPerHour), minutes(1));
        if (!tails && model.Truth().phase == Phase::kTails) tails = model.Now();
    }
}

class ColumnModelTest : public ::testing::Test {
protected:
    // Boiling at total reflux for `settle`.
    ColumnModel AtTotalReflux(ModelTime settle = minutes(30)) {
        ColumnModel model(setup_, 1);
        model.AdvanceTo(settle);
        return model;
    }

    ColumnSetup setup_;
};

TEST_F(ColumnModelTest, TheSameSeedGivesTheSameRunAndAnotherSeedOtherNoise) {
    ColumnModel first(setup_, 5), second(setup_, 5), other(setup_, 6);
    bool differs = false;
    for (int i = 1; i <= 200; ++i) {
        for (ColumnModel* model : {&first, &second, &other}) model->AdvanceTo(seconds(2 * i));
        const Temperatures a = first.SensorReadings(), b = second.SensorReadings(), c = other.SensorReadings();
        ASSERT_EQ(a.packing, b.packing);
        ASSERT_EQ(a.dephlegmator, b.dephlegmator);
        differs = differs || a.packing != c.packing || a.still != c.still;
    }
    EXPECT_TRUE(differs);
}

TEST_F(ColumnModelTest, SensorsReadInSixteenthsOfADegreeCloseToTheTruth) {
    ColumnModel model = AtTotalReflux();
    const Temperatures readings = model.SensorReadings();
    const Temperatures& truth = model.Truth().temperatures;
    for (const auto& [reading, true_] : {std::pair{readings.dephlegmator, truth.dephlegmator},
                                        std::pair{readings.packing, truth.packing}, std::pair{readings.still, truth.still}}) {
        EXPECT_DOUBLE_EQ(reading * 16, std::round(reading * 16));
        EXPECT_NEAR(reading, true_, 0.15);
    }
    EXPECT_DOUBLE_EQ(Ds18b20Celsius(78.15), 78.125);
}

// The alcoholometric tables: 96 % by volume is 93.8 % by mass; the azeotrope, 95.6 % by
// mass, is 97.2 % by volume; 40 % by volume weighs 948 g per litre.
TEST_F(ColumnModelTest, StrengthsAreThoseOfTheAlcoholometricTables) {
    const double x96 = EthanolMoleFraction(0.96);
    const double massShare = x96 * kEthanolGramsPerMole / (x96 * kEthanolGramsPerMole + (1 - x96) * kWaterGramsPerMole);
    EXPECT_NEAR(massShare, 0.9384, 0.001);
    EXPECT_NEAR(StrengthByVolume(EthanolWater().AzeotropeX()), 0.972, 0.002);
    const double x40 = EthanolMoleFraction(0.40);
    const double grams = x40 * kEthanolGramsPerMole + (1 - x40) * kWaterGramsPerMole;
    EXPECT_NEAR(grams / MillilitresAt20(x40, 1 - x40), 0.948, 0.002);
}

// Nothing comes through before the vapour has filled the take-off head; then each pulse
// lets through its flow after the dead time, whenever its edges are reported.
TEST_F(ColumnModelTest, TheValvePassesItsFlowAfterItsDeadTimeOnceTheHeadHoldsLiquid) {
    ColumnModel model(setup_, 1);
    model.AdvanceTo(seconds(10));
    model.SetValve(true, seconds(9));
    model.SetValve(false, seconds(10));
    EXPECT_EQ(model.Truth().collected.Total().Millilitres(), 0);
    EXPECT_EQ(model.Truth().valve.dryPulses, 1);
    EXPECT_DOUBLE_EQ(model.Truth().valve.dryOpenMs, 1000);

    model.AdvanceTo(minutes(5));
    ASSERT_EQ(model.Truth().phase, Phase::kHeads);
    model.SetValve(true, model.Now() - milliseconds(400));  // read a little late
    model.SetValve(true, model.Now() - milliseconds(300));  // a second 1 ends nothing
    model.SetValve(false, model.Now());
    const double pulse = (400 - kModelValve.deadTimeMs) * kModelValve.millilitresPerMs;
    EXPECT_NEAR(model.Truth().collected.Total().Millilitres(), pulse, 1e-9 + pulse * 0.002);
    model.SetValve(true, model.Now());
    model.SetValve(false, model.Now() + milliseconds(20));  // shorter than the dead time
    EXPECT_EQ(model.Truth().valve.pulses, 3);
    EXPECT_NEAR(model.Truth().collected.Total().Millilitres(), pulse, 1e-9 + pulse * 0.002);
}

// Given time at total reflux the top of the column reaches the azeotrope; the dephlegmator's
// water takes the vapour's heat and leaves warm.
TEST_F(ColumnModelTest, AtTotalRefluxTheTopReachesTheAzeotropeWithinHalfAnHour) {
    ColumnModel model = AtTotalReflux(minutes(30));
    const ColumnTruth& truth = model.Truth();
    EXPECT_NEAR(truth.stageCelsius.front(), kAzeotropeCelsius, 0.05);
    EXPECT_GT(truth.head.Strength(), 0.96);
    // Down the packing the liquid is ever weaker and boils ever hotter.
    for (std::size_t i = 1; i < truth.stageCelsius.size(); ++i) EXPECT_GT(truth.stageCelsius[i], truth.stageCelsius[i - 1]);
    EXPECT_GT(truth.temperatures.still, truth.stageCelsius.back());
    EXPECT_GT(truth.temperatures.dephlegmator, 25);
    EXPECT_LT(truth.temperatures.dephlegmator, 35);
    EXPECT_EQ(truth.collected.Total().Moles(), 0);
}

// Whatever the take-off, the cooling and the heater do, ethanol, water and each congener
// are in the column, in the receiver or lost past the dephlegmator.
TEST_F(ColumnModelTest, TheMassBalanceClosesOverAWholeRun) {
    setup_.coolingFailure = CoolingFailure{minutes(40), minutes(5)};
    ColumnModel model(setup_, 1);
    Pulses(model, OpenMsFor(500), minutes(70));
    model.SetHeating(false);
    Pulses(model, OpenMsFor(500), minutes(10));
    model.SetHeating(true);
    TakeOffThroughTheTails(model, 500);
    const ColumnTruth& truth = model.Truth();
    ASSERT_EQ(truth.phase, Phase::kTails);
    ASSERT_GT(truth.lostVapour.Millilitres(), 1);
    const Composition accounted = model.Held() + truth.collected.Total() + truth.lostVapour;
    const Composition& charged = model.Charged();
    std::vector<std::pair<double, double>> amounts = {{charged.ethanol, accounted.ethanol}, {charged.water, accounted.water}};
    for (const Congener congener : kCongeners) amounts.emplace_back(charged.Of(congener), accounted.Of(congener));
    for (const auto& [in, out] : amounts) {
        EXPECT_GT(out, 0);
        EXPECT_NEAR(out / in, 1, 0.001);
    }
    // And the run took most of the ethanol over.
    EXPECT_GT(truth.collected.Total().ethanol, 0.7 * charged.ethanol);
}

// What the valve takes falls into the jar under it: before any jar was put there into
// the run's one jar, then into each jar in turn. Each jar holds exactly what its pulses
// took, portion by portion, and the jars together all that was taken.
TEST_F(ColumnModelTest, AJarsBlendIsTheSumOfItsPulses) {
    ColumnModel model = AtTotalReflux(minutes(20));
    std::vector<Composition> pulsed;
    const auto takeOff = [&](ModelTime duration) {
        pulsed.emplace_back();
        for (const ModelTime end = model.Now() + duration; model.Now() < end;) {
            const Composition before = model.Truth().collected.Total();
            Pulses(model, OpenMsFor(300), kPeriod);
            pulsed.back() += model.Truth().collected.Total() - before;
        }
    };
    takeOff(minutes(5));
    for (const char* jar : {"головы", "тело", "хвосты"}) {
        model.StartJar(jar);
        takeOff(minutes(25));
    }
    const std::vector<Jar>& jars = model.Truth().jars;
    ASSERT_EQ(jars.size(), 4u);
    EXPECT_EQ(jars.front().name, kOnlyJarName);
    EXPECT_EQ(jars.back().name, "хвосты");
    Composition all;
    for (std::size_t i = 0; i < jars.size(); ++i) {
        SCOPED_TRACE(jars[i].name);
        const Composition& blend = jars[i].blend;
        ASSERT_GT(blend.Millilitres(), 1);
        EXPECT_NEAR(blend.ethanol, pulsed[i].ethanol, 1e-9 * blend.ethanol);
        EXPECT_NEAR(blend.water, pulsed[i].water, 1e-9 * blend.water);
        for (const Congener congener : kCongeners) {
            EXPECT_NEAR(blend.Of(congener), pulsed[i].Of(congener), 1e-9 * blend.Of(congener) + 1e-18);
        }
        all += blend;
    }
    EXPECT_NEAR(all.Millilitres(), model.Truth().collected.Total().Millilitres(), 1e-9);
    // The heads' jar is judged as a blend: its acetaldehyde, far over the limit, spoils it.
    EXPECT_FALSE(model.Setup().purity.Clean(jars[1].blend));
    EXPECT_GT(jars[1].blend.MgPerLitre(Congener::kAcetaldehyde), 10 * jars[2].blend.MgPerLitre(Congener::kAcetaldehyde));
}

// At half what the column separates: the heads come first, concentrated; the body is
// clean; the fusel oils come with the tails.
TEST_F(ColumnModelTest, HeadsLeaveBeforeTheBodyAndTailsAfterIt) {
    ColumnModel model = AtTotalReflux(minutes(20));
    const double separable = model.Truth().separableMlPerHour;
    ASSERT_GT(separable, 100);
    TakeOffThroughTheTails(model, separable / 2);
    const Fractions& f = model.Truth().collected;
    ASSERT_GT(f.heads.Millilitres(), 0);
    ASSERT_GT(f.body.Millilitres(), 5 * f.heads.Millilitres());
    ASSERT_GT(f.tails.Millilitres(), 0);
    for (const Congener head : {Congener::kAcetaldehyde, Congener::kEthylAcetate}) {
        SCOPED_TRACE(CongenerKey(head));
        EXPECT_GT(f.heads.MgPerLitre(head), 10 * f.body.MgPerLitre(head));
        EXPECT_GT(f.heads.Of(head), f.body.Of(head) + f.tails.Of(head));
        EXPECT_LT(f.body.MgPerLitre(head), model.Setup().purity.mgPerLitre[Index(head)]);
    }
    const Congener fusel = Congener::kIsoamylAlcohol;
    EXPECT_GT(f.tails.MgPerLitre(fusel), 10 * f.body.MgPerLitre(fusel));
    EXPECT_GT(f.tails.Of(fusel), f.heads.Of(fusel) + f.body.Of(fusel));
    EXPECT_GE(f.body.Strength(), 0.96);
}

// The same column in its body, taking off half and one and a half times what it
// separates: the faster take-off comes over weaker, and the packing's liquid warms.
TEST_F(ColumnModelTest, TakingOffFasterThanTheColumnSeparatesWeakensTheDistillateAndWarmsThePacking) {
    ColumnModel slow = AtTotalReflux(minutes(20));
    const double separable = slow.Truth().separableMlPerHour;
    Pulses(slow, OpenMsFor(separable / 2), minutes(30));  // the heads
    ColumnModel fast = slow;
    const double packingBefore = slow.Truth().temperatures.packing;
    const Composition before = slow.Truth().collected.Total();
    Pulses(slow, OpenMsFor(separable / 2), minutes(20));
    Pulses(fast, OpenMsFor(separable * 1.5), minutes(20));
    const Composition slowTaken = slow.Truth().collected.Total() - before;
    const Composition fastTaken = fast.Truth().collected.Total() - before;
    EXPECT_GE(slowTaken.Strength(), 0.96);
    EXPECT_LT(fastTaken.Strength(), 0.96);
    EXPECT_LT(fastTaken.Strength(), slowTaken.Strength() - 0.003);
    EXPECT_NEAR(slow.Truth().temperatures.packing, packingBefore, 0.1);
    // Near the azeotrope the boiling points lie close together: a twentieth of a degree.
    EXPECT_GT(fast.Truth().temperatures.packing, slow.Truth().temperatures.packing + 0.05);
}

// At the boil the still sits at the boiling point of what is left in it: the charge's at
// the start (a 40 % wash, x = 0.171, boils between the published 84.12 °C at x = 0.147 and
// 82.23 °C at 0.244, tests/column/equilibrium_test.cpp), ever hotter as it thins.
TEST_F(ColumnModelTest, TheStillsBoilingPointFollowsItsStrength) {
    ColumnModel model = AtTotalReflux(minutes(5));
    const EthanolWater equilibrium;
    double lastStrength = 1, lastCelsius = 0;
    for (int i = 0; i < 8; ++i) {
        const ColumnTruth& truth = model.Truth();
        SCOPED_TRACE(truth.stillStrength);
        EXPECT_NEAR(truth.temperatures.still, equilibrium.Boil(EthanolMoleFraction(truth.stillStrength)).celsius, 0.01);
        EXPECT_LT(truth.stillStrength, lastStrength);
        EXPECT_GT(truth.temperatures.still, lastCelsius);
        lastStrength = truth.stillStrength;
        lastCelsius = truth.temperatures.still;
        Pulses(model, OpenMsFor(600), minutes(15));
    }
    EXPECT_NEAR(equilibrium.Boil(EthanolMoleFraction(0.40)).celsius, 83.6, 0.2);
    EXPECT_GT(lastCelsius, 90);
}

// The boiling points of the pure liquids at another pressure, K, from another source
// than the model's: the Antoine constants of the NIST Chemistry WebBook, log10(p / bar) =
// A − B / (T / K + C), ethanol after Ambrose and Sprake, water after Bridgeman and Aldrich.
double NistBoilingCelsius(double a, double b, double c, double hPa) { return b / (a - std::log10(hPa / 1000)) - c - 273.15; }
double EthanolBoilingCelsius(double hPa) { return NistBoilingCelsius(5.24677, 1598.673, -46.424, hPa); }
double WaterBoilingCelsius(double hPa) { return NistBoilingCelsius(5.08354, 1663.125, -45.622, hPa); }

// Every boiling point moves with the pressure as the pure liquids' do: the ends as the
// other source has them, the mixtures between (the azeotrope a shade below ethanol).
TEST_F(ColumnModelTest, AHigherPressureRaisesEveryBoilingPointByTheExpectedAmount) {
    const EthanolWater standard;
    for (const double hPa : {960.0, 990.0, 1043.25}) {
        SCOPED_TRACE(hPa);
        const EthanolWater other(hPa);
        const double ethanolRise = EthanolBoilingCelsius(hPa) - EthanolBoilingCelsius(kStandardHpa);
        const double waterRise = WaterBoilingCelsius(hPa) - WaterBoilingCelsius(kStandardHpa);
        EXPECT_NEAR(other.Boil(1).celsius - standard.Boil(1).celsius, ethanolRise, 0.02);
        EXPECT_NEAR(other.Boil(0).celsius - standard.Boil(0).celsius, waterRise, 0.02);
        const double low = std::min(std::abs(ethanolRise), std::abs(waterRise));
        const double high = std::max(std::abs(ethanolRise), std::abs(waterRise));
        for (double x = 0; x <= 1.0001; x += 0.05) {
            SCOPED_TRACE(x);
            const double rise = other.Boil(x).celsius - standard.Boil(x).celsius;
            EXPECT_GE(std::abs(rise), low * 0.98);
            EXPECT_LE(std::abs(rise), high * 1.02);
        }
    }

    // A column at total reflux follows the pressure: its top, its packing and its still.
    ColumnModel model = AtTotalReflux();
    const ColumnTruth before = model.Truth();
    const double hPa = kStandardHpa + 30;
    model.SetPressure(hPa);
    model.AdvanceTo(model.Now() + minutes(5));
    const ColumnTruth& after = model.Truth();
    const double ethanolRise = EthanolBoilingCelsius(hPa) - EthanolBoilingCelsius(kStandardHpa);
    const double waterRise = WaterBoilingCelsius(hPa) - WaterBoilingCelsius(kStandardHpa);
    for (const double rise : {after.stageCelsius.front() - before.stageCelsius.front(),
                              after.temperatures.packing - before.temperatures.packing,
                              after.temperatures.still - before.temperatures.still}) {
        EXPECT_GT(rise, ethanolRise * 0.97);
        EXPECT_LT(rise, waterRise * 1.03);
    }
    EXPECT_EQ(after.hPa, hPa);
}

// The weather moves the pressure evenly over its time and then holds it; a column at
// total reflux follows it down, with the top's boiling point as a twin's at that
// pressure set at once.
TEST_F(ColumnModelTest, TheWeatherMovesThePressureEvenlyAndTheBoilingPointsWithIt) {
    setup_.weather = PressureDrift{-20, hours(1)};
    ColumnModel model = AtTotalReflux();
    EXPECT_NEAR(model.Truth().hPa, kStandardHpa - 10, 0.05);
    model.AdvanceTo(hours(2));
    EXPECT_EQ(model.Truth().hPa, kStandardHpa - 20);

    setup_.weather.reset();
    ColumnModel twin = AtTotalReflux();
    twin.SetPressure(kStandardHpa - 20);
    twin.AdvanceTo(hours(2));
    EXPECT_NEAR(model.Truth().stageCelsius.front(), twin.Truth().stageCelsius.front(), 0.01);
    EXPECT_LT(model.Truth().stageCelsius.front(), 78.15 - 0.45);  // the azeotrope's 0.025 °C/hPa
}

// The heater's permit withdrawn: the vapour stops, the still cools below its boil, the
// packing cools, and the take-off head, no longer refilled, runs dry; the permit given
// back, the column boils and collects again.
TEST_F(ColumnModelTest, WithoutTheHeatersPermitTheStillStopsBoilingAndCools) {
    ColumnModel model = AtTotalReflux(minutes(20));
    Pulses(model, 300, minutes(5));
    const double boiling = model.Truth().temperatures.still;
    const ModelTime stopped = model.Now();
    model.SetHeating(false);
    Pulses(model, 300, minutes(10));
    const ColumnTruth& truth = model.Truth();
    EXPECT_EQ(truth.heatingStoppedAt, stopped);
    EXPECT_FALSE(truth.heating);
    EXPECT_LT(truth.temperatures.still, boiling - 0.5);
    EXPECT_LT(truth.temperatures.packing, 78);
    EXPECT_LT(truth.temperatures.dephlegmator, 20);
    EXPECT_GT(truth.valve.dryPulses, 200);  // the head held a few pulses' worth
    const double collected = truth.collected.Total().Millilitres();

    model.SetHeating(true);
    Pulses(model, 300, minutes(10));
    const long dryAfterTheRestart = model.Truth().valve.dryPulses;
    Pulses(model, 300, minutes(10));
    EXPECT_EQ(model.Truth().valve.dryPulses, dryAfterTheRestart);
    EXPECT_GT(model.Truth().collected.Total().Millilitres(), collected + 10);
    EXPECT_EQ(model.Truth().heatingStoppedAt, stopped);
}

// While the cooling fails the dephlegmator reads the vapour, and the vapour its water
// cannot condense is lost; once it is back, nothing more is lost.
TEST_F(ColumnModelTest, WhileItsCoolingFailsTheDephlegmatorReadsTheVapourAndVapourIsLost) {
    setup_.coolingFailure = CoolingFailure{minutes(40), minutes(3)};
    ColumnModel model = AtTotalReflux(minutes(40) - seconds(1));
    EXPECT_LT(model.Truth().temperatures.dephlegmator, 40);
    EXPECT_EQ(model.Truth().lostVapour.Moles(), 0);
    model.AdvanceTo(minutes(41));
    EXPECT_GT(model.Truth().temperatures.dephlegmator, 78);
    model.AdvanceTo(minutes(43));
    // 0.1 l/min of water warmed from 15 °C to the vapour's 78 °C takes 440 W of about
    // 900 W of vapour: about half the vapour, 4.7 l/h of distillate, is lost.
    const double lost = model.Truth().lostVapour.Millilitres();
    EXPECT_GT(lost, 3 * 4700 / 60 * 0.4);
    EXPECT_LT(lost, 3 * 4700 / 60 * 0.6);
    model.AdvanceTo(minutes(45));
    EXPECT_LT(model.Truth().temperatures.dephlegmator, 40);
    EXPECT_NEAR(model.Truth().lostVapour.Millilitres(), lost, 1e-9);
}

// A failure that waits for the take-off comes its minutes after the distillate began to
// fall into the jar under the valve, the heads' jar not counted, each new jar afresh.
TEST_F(ColumnModelTest, AFailureAfterTheTakeOffCountsFromTheFirstDropInAJarThatIsNotTheHeads) {
    struct Stretch {
        const char* jar;  // put under the valve at the stretch's start; none: the jar stays
        bool takeOff;     // or total reflux
        ModelTime lasting;
    };
    struct Case {
        const char* name;
        std::vector<Stretch> stretches;
        std::optional<std::size_t> countedFrom;  // the stretch whose first drop starts the count
    };
    const Case cases[] = {
        {"nothing taken off", {{nullptr, false, minutes(15)}}, std::nullopt},
        {"into the run's one jar", {{nullptr, false, minutes(2)}, {nullptr, true, minutes(10)}}, 1},
        {"into the heads' jar", {{kHeadsJarName, true, minutes(10)}}, std::nullopt},
        {"the heads, then the body", {{kHeadsJarName, true, minutes(10)}, {"тело", true, minutes(10)}}, 1},
        {"the one jar, then the heads", {{nullptr, true, minutes(3)}, {kHeadsJarName, true, minutes(10)}}, std::nullopt},
        {"the one jar, then the body", {{nullptr, true, minutes(3)}, {"тело", true, minutes(10)}}, 1},
    };
    setup_.coolingFailure = CoolingFailure{minutes(5), minutes(3), true};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnModel model = AtTotalReflux(minutes(20));
        std::vector<ModelTime> starts;
        for (const Stretch& stretch : c.stretches) {
            if (stretch.jar) model.StartJar(stretch.jar);
            starts.push_back(model.Now());
            if (stretch.takeOff) {
                Pulses(model, OpenMsFor(300), stretch.lasting);
            } else {
                model.AdvanceTo(model.Now() + stretch.lasting);
            }
        }
        const std::optional<ModelTime>& failedAt = model.Truth().coolingFailedAt;
        ASSERT_EQ(failedAt.has_value(), c.countedFrom.has_value());
        if (!failedAt) continue;
        const ModelTime due = starts[*c.countedFrom] + minutes(5);  // its first pulse took off at once
        EXPECT_GE(*failedAt, due);
        EXPECT_LT(*failedAt, due + kPeriod);
    }
}

// What a flow meter on the cooling water sees: its litre a minute, the failure's trickle
// while it lasts, and so many pulses a litre, none lost between the calls.
TEST_F(ColumnModelTest, AFlowMeterOnTheCoolingWaterCountsItsPulses) {
    setup_.coolingFailure = CoolingFailure{minutes(1), minutes(1)};
    ColumnModel model(setup_, 1);
    EXPECT_EQ(model.CoolingLitresPerMinute(), 1);
    model.AdvanceTo(minutes(1));
    EXPECT_EQ(model.CoolingLitresPerMinute(), 0.1);
    model.AdvanceTo(minutes(2));
    EXPECT_EQ(model.CoolingLitresPerMinute(), 1);

    FlowMeterPulses pulses(450);
    int counted = 0;
    for (int step = 0; step < 600; ++step) counted += pulses.Flow(1, 0.1);  // a minute
    EXPECT_EQ(counted, 450);
    EXPECT_EQ(pulses.Flow(0.1, 1.0), 0) << "0.75 of a pulse is none yet";
    EXPECT_EQ(pulses.Flow(0.1, 1.0), 1);
}

}  // namespace
}  // namespace otbor::column
