#include "controller/pressure_correction.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

using namespace std::chrono_literals;
using State = ThresholdCorrection::State;

constexpr long long kNow = 1766671200;
constexpr auto kCycle = 15000ms;

TEST(BoilingPointShiftTest, FollowsClausiusClapeyronAndTheLinearRuleNearby) {
    const struct {
        double fromReference;  // hPa
        double shift;          // °C
    } cases[] = {{0, 0}, {10, 0.2613}, {-10, -0.2635}, {20, 0.5205}, {50, 1.2853}, {-50, -1.3403}};
    for (const auto& c : cases) {
        const double shift = BoilingPointShift(78.0, 1013.25, 1013.25 + c.fromReference);
        EXPECT_NEAR(shift, c.shift, 5e-4) << c.fromReference;
        EXPECT_NEAR(shift, 0.026 * c.fromReference, 0.05) << c.fromReference;
    }
}

// The same threshold of 78.0 °C, the reference 1013.2 hPa, and what the logger wrote.
TEST(PressureCorrectorTest, CorrectsOnlyWithAFreshPlausibleSteadyPressure) {
    const struct {
        const char* name;
        std::vector<PressureReading> readings;
        State state;
        double shift;
    } cases[] = {
        {"no barometer ever", {}, State::kNoBarometer, 0},
        {"at the reference", {{1013.2, kNow - 2}}, State::kApplied, 0},
        {"10 hPa lower", {{1003.2, kNow - 2}}, State::kApplied, -0.2636},
        {"10 hPa higher", {{1023.2, kNow - 2}}, State::kApplied, 0.2613},
        {"50 hPa lower: beyond the limit", {{963.2, kNow - 2}}, State::kBeyondLimit, 0},
        {"as old as a cycle and 30 s", {{1003.2, kNow - 45}}, State::kApplied, -0.2636},
        {"older", {{1003.2, kNow - 46}}, State::kStale, 0},
        {"implausible", {{700, kNow - 2}}, State::kImplausible, 0},
        {"a slow fall", {{1006.2, kNow - 62}, {1003.2, kNow - 2}}, State::kApplied, -0.2636},
        {"a jump of 3.1 hPa within a minute",
         {{1006.3, kNow - 60}, {1004.0, kNow - 30}, {1003.2, kNow - 2}}, State::kJumping, 0},
    };
    for (const auto& c : cases) {
        PressureCorrector corrector(1013.2);
        for (const PressureReading& reading : c.readings) corrector.Observe(reading);
        const ThresholdCorrection correction = corrector.Judge(78.0, kNow, kCycle);
        EXPECT_EQ(correction.state, c.state) << c.name;
        EXPECT_NEAR(correction.shift, c.shift, 5e-4) << c.name;
    }
}

TEST(PressureCorrectorTest, TheReferenceIsTheFirstFreshPressureUntilTheOperatorSetsOne) {
    PressureCorrector corrector;
    corrector.Observe(PressureReading{700, kNow - 200});
    corrector.Judge(78.0, kNow - 198, kCycle);
    EXPECT_EQ(corrector.Reference(), std::nullopt) << "an implausible pressure is no reference";

    corrector.Observe(PressureReading{1008.0, kNow});
    const ThresholdCorrection shown = corrector.Assess(78.0, kNow, kCycle);
    EXPECT_EQ(shown.state, State::kApplied);
    EXPECT_EQ(shown.reference, 1008.0) << "the pressure now stands for the reference";
    EXPECT_EQ(corrector.Reference(), std::nullopt) << "what is only shown takes no reference";
    EXPECT_EQ(corrector.Judge(78.0, kNow, kCycle).shift, 0);
    EXPECT_EQ(corrector.Reference(), 1008.0);

    corrector.Observe(PressureReading{1010.0, kNow + 100});
    const ThresholdCorrection judged = corrector.Judge(78.0, kNow + 100, kCycle);
    EXPECT_GT(judged.shift, 0.05);
    EXPECT_EQ(corrector.Assess(78.0, kNow + 100, kCycle), judged) << "once there is a reference";
    ASSERT_TRUE(corrector.TakeReference(kNow + 100, kCycle));
    EXPECT_EQ(corrector.Judge(78.0, kNow + 100, kCycle).shift, 0);
    EXPECT_FALSE(corrector.TakeReference(kNow + 200, kCycle)) << "no fresh pressure to take";
    EXPECT_EQ(corrector.Reference(), 1010.0);
}

}  // namespace
}  // namespace otbor
