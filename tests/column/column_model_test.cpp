#include "column/column_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "column/ds18b20.h"
#include "column/ethanol_water.h"

namespace otbor::column {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// A column run to the body at total reflux: boiling, the vapour at the top, heads taken.
class ColumnModelTest : public ::testing::Test {
protected:
    // Pulses of `openMs` every 2.5 s for `duration`.
    void Pulses(ColumnModel& model, double openMs, ModelTime duration) {
        const ModelTime end = model.Now() + duration;
        while (model.Now() < end) {
            const ModelTime start = model.Now();
            model.SetValve(true, start);
            model.AdvanceTo(start + std::chrono::duration_cast<ModelTime>(std::chrono::duration<double, std::milli>(openMs)));
            model.SetValve(false, model.Now());
            model.AdvanceTo(start + milliseconds(2500));
        }
    }
    ColumnModel InTheBody() {
        ColumnModel model(setup_, 1);
        model.AdvanceTo(minutes(5));
        Pulses(model, 300, minutes(15));  // the heads, 50 ml
        model.AdvanceTo(model.Now() + minutes(15));
        EXPECT_EQ(model.Truth().phase, Phase::kBody);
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
    ColumnModel model = InTheBody();
    const Temperatures readings = model.SensorReadings();
    const Temperatures& truth = model.Truth().temperatures;
    for (const auto& [reading, true_] : {std::pair{readings.dephlegmator, truth.dephlegmator},
                                        std::pair{readings.packing, truth.packing}, std::pair{readings.still, truth.still}}) {
        EXPECT_DOUBLE_EQ(reading * 16, std::round(reading * 16));
        EXPECT_NEAR(reading, true_, 0.15);
    }
    EXPECT_DOUBLE_EQ(Ds18b20Celsius(78.15), 78.125);
}

// Nothing comes through before the vapour has reached the top; then each pulse lets
// through its flow after the dead time, whenever its edges are reported.
TEST_F(ColumnModelTest, TheValvePassesItsFlowAfterItsDeadTimeOnceTheLineIsWet) {
    ColumnModel model(setup_, 1);
    model.AdvanceTo(seconds(10));
    model.SetValve(true, seconds(9));
    model.SetValve(false, seconds(10));
    EXPECT_EQ(model.Truth().collected.Total(), 0);
    EXPECT_EQ(model.Truth().valve.dryPulses, 1);
    EXPECT_DOUBLE_EQ(model.Truth().valve.dryOpenMs, 1000);

    model.AdvanceTo(minutes(5));
    ASSERT_NE(model.Truth().phase, Phase::kWarmUp);
    ASSERT_NE(model.Truth().phase, Phase::kStabilising);
    model.SetValve(true, model.Now() - milliseconds(400));  // read a little late
    model.SetValve(true, model.Now() - milliseconds(300));  // a second 1 ends nothing
    model.SetValve(false, model.Now());
    EXPECT_NEAR(model.Truth().collected.Total(), (400 - kModelValve.deadTimeMs) * kModelValve.millilitresPerMs, 1e-9);
    model.SetValve(true, model.Now());
    model.SetValve(false, model.Now() + milliseconds(20));  // shorter than the dead time
    EXPECT_EQ(model.Truth().valve.pulses, 3);
    EXPECT_NEAR(model.Truth().collected.Total(), (400 - kModelValve.deadTimeMs) * kModelValve.millilitresPerMs, 1e-9);
}

TEST_F(ColumnModelTest, TheStillFollowsTheBoilingPointOfWhatIsLeftInIt) {
    EXPECT_DOUBLE_EQ(BoilingPoint(0), 100);
    EXPECT_DOUBLE_EQ(BoilingPoint(0.96), kAzeotropeCelsius);
    EXPECT_NEAR(BoilingPoint(0.4), 84.1, 1e-9);
    for (double x = 0; x < 0.95; x += 0.01) EXPECT_GT(BoilingPoint(x), BoilingPoint(x + 0.01)) << x;

    ColumnModel model = InTheBody();
    const double still = model.Truth().temperatures.still;
    EXPECT_NEAR(still, 84.1, 1);  // a little of the 40 % charge's alcohol has gone
    Pulses(model, 713, minutes(30));  // far faster than the column separates
    EXPECT_GT(model.Truth().temperatures.still, still + 1);
    EXPECT_LT(model.Truth().stillStrength, 0.4 - 0.05);
}

// At total reflux the packing sits at the azeotrope; taking off well over what the
// column separates warms it over minutes, not at once; it comes back when the take-off stops.
TEST_F(ColumnModelTest, ThePackingWarmsWithALagWhenTheTakeOffIsTooFast) {
    ColumnModel model = InTheBody();
    EXPECT_NEAR(model.Truth().temperatures.packing, kAzeotropeCelsius, 0.02);
    Pulses(model, 400, seconds(30));
    const double after30s = model.Truth().temperatures.packing;
    Pulses(model, 400, minutes(10));
    const double settled = model.Truth().temperatures.packing;
    EXPECT_GT(settled, kAzeotropeCelsius + 2);
    EXPECT_LT(after30s - kAzeotropeCelsius, (settled - kAzeotropeCelsius) / 2);
    model.AdvanceTo(model.Now() + minutes(10));
    EXPECT_NEAR(model.Truth().temperatures.packing, kAzeotropeCelsius, 0.1);
}

TEST_F(ColumnModelTest, HeadsReadALittleLowAtTheStart) {
    ColumnModel model(setup_, 1);
    model.AdvanceTo(minutes(8));
    EXPECT_EQ(model.Truth().phase, Phase::kHeads);
    EXPECT_LT(model.Truth().temperatures.packing, kAzeotropeCelsius - 0.2);
    EXPECT_GT(model.Truth().temperatures.packing, kAzeotropeCelsius - 0.5);
}

TEST_F(ColumnModelTest, TheDephlegmatorReadsTheVapourWhileItsCoolingFails) {
    setup_.coolingFailure = CoolingFailure{minutes(40), minutes(3)};
    ColumnModel model = InTheBody();
    model.AdvanceTo(minutes(40));
    EXPECT_LT(model.Truth().temperatures.dephlegmator, 40);
    model.AdvanceTo(minutes(41));
    EXPECT_GT(model.Truth().temperatures.dephlegmator, 78);
    model.AdvanceTo(minutes(44));
    EXPECT_LT(model.Truth().temperatures.dephlegmator, 40);
}

// Once the still is lean the packing climbs whatever the valve does.
TEST_F(ColumnModelTest, InTheTailsThePackingClimbsForGood) {
    setup_.chargeStrength = 0.125;
    ColumnModel model(setup_, 1);
    model.AdvanceTo(minutes(10));
    while (model.Truth().phase != Phase::kTails && model.Now() < minutes(60)) Pulses(model, 300, minutes(1));
    ASSERT_EQ(model.Truth().phase, Phase::kTails);
    model.AdvanceTo(model.Now() + minutes(10));  // the last take-off's warmth has gone
    const double packing = model.Truth().temperatures.packing;
    model.AdvanceTo(model.Now() + minutes(30));
    EXPECT_GT(model.Truth().temperatures.packing, packing + 2);
    EXPECT_LE(model.Truth().temperatures.packing, model.Truth().temperatures.still);
}

}  // namespace
}  // namespace otbor::column
