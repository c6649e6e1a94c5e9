#include "controller/pressure_correction.h"

#include <gtest/gtest.h>

#include <limits>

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
        {"a minute ahead of the clock", {{1003.2, kNow + 60}}, State::kApplied, -0.2636},
        {"further ahead", {{1003.2, kNow + 61}}, State::kAhead, 0},
        {"a year ahead", {{1003.2, kNow + 365 * 86400}}, State::kAhead, 0},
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

// A reading from a time still to come is no reading: it becomes no reference, by itself
// or when the operator sets the threshold.
TEST(PressureCorrectorTest, AReadingAheadOfTheClockIsNeverAReference) {
    PressureCorrector corrector;
    corrector.Observe(PressureReading{1008.0, kNow + 3600});
    EXPECT_EQ(corrector.Judge(78.0, kNow, kCycle).state, State::kAhead);
    EXPECT_FALSE(corrector.TakeReference(kNow, kCycle));
    EXPECT_EQ(corrector.Reference(), std::nullopt);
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

// Nothing that cannot be right moves the threshold: a reference outside 800..1100 hPa or
// no number is none, so that the first fresh pressure becomes it; a reading whose
// pressure is no number, or whose time no reading can have, is as none; a threshold
// that is no number is not corrected. Every correction given is a finite number.
TEST(PressureCorrectorTest, InputThatCannotBeRightIsRefused) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    for (const double reference : {-1013.0, 700.0, 799.99, 1100.01, kNan, kInfinity, -kInfinity}) {
        PressureCorrector corrector(reference);
        EXPECT_EQ(corrector.Reference(), std::nullopt) << reference;
        corrector.Observe(PressureReading{1003.2, kNow - 2});
        const ThresholdCorrection correction = corrector.Judge(78.0, kNow, kCycle);
        EXPECT_EQ(correction.state, State::kApplied) << reference;
        EXPECT_EQ(correction.shift, 0) << reference;
        EXPECT_EQ(corrector.Reference(), 1003.2) << reference;
    }

    const PressureReading good{1003.2, kNow - 10};
    const PressureReading unusable[] = {
        {kNan, kNow - 2},
        {kInfinity, kNow - 2},
        {1013.2, std::numeric_limits<long long>::min() + 1},
        {1013.2, std::numeric_limits<long long>::max()},
        {1013.2, 0},
        {1013.2, -kNow},
    };
    for (const PressureReading& reading : unusable) {
        PressureCorrector alone(1013.2);
        alone.Observe(reading);
        EXPECT_EQ(alone.Judge(78.0, kNow, kCycle).state, State::kNoBarometer)
            << reading.hectopascals << " " << reading.utcSeconds;

        PressureCorrector after(1013.2);
        after.Observe(good);
        after.Observe(reading);
        const ThresholdCorrection correction = after.Judge(78.0, kNow, kCycle);
        EXPECT_EQ(correction.pressure, good) << reading.hectopascals << " " << reading.utcSeconds;
        EXPECT_NEAR(correction.shift, -0.2636, 5e-4) << reading.hectopascals << " " << reading.utcSeconds;
    }

    PressureCorrector corrector(1013.2);
    corrector.Observe(good);
    const ThresholdCorrection noThreshold = corrector.Judge(kNan, kNow, kCycle);
    EXPECT_EQ(noThreshold.state, State::kBeyondLimit);
    EXPECT_EQ(noThreshold.shift, 0);
}

// Only a plausible pressure is taken for the threshold the operator sets now.
TEST(PressureCorrectorTest, AnImplausiblePressureIsNoReferenceWhenTheOperatorSetsTheThreshold) {
    PressureCorrector corrector(1013.2);
    for (const double hectopascals : {700.0, 1100.5}) {
        corrector.Observe(PressureReading{hectopascals, kNow});
        EXPECT_FALSE(corrector.TakeReference(kNow, kCycle)) << hectopascals;
        EXPECT_EQ(corrector.Reference(), 1013.2) << hectopascals;
    }
    corrector.Observe(PressureReading{1100.0, kNow + 100});
    EXPECT_TRUE(corrector.TakeReference(kNow + 100, kCycle));
    EXPECT_EQ(corrector.Reference(), 1100.0);
}

}  // namespace
}  // namespace otbor
