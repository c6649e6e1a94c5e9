// The body's laws against readings given as a function of time: the search for the
// column's own rate, the packing's guard, the still's taper, the pressure's correction.

#include "program/body_law.h"

#include <gtest/gtest.h>

#include <cmath>

#include "controller/pressure_correction.h"
#include "tests/program/program_feed.h"

namespace otbor::program {
namespace {

using testing::Feed;

// The rate the valve takes off at `openMs` per period, at the standard flow.
double RateOf(double openMs) { return ValveFlow{}.VolumeOfPulse(openMs) / kPeriodSeconds * 3600; }

// A body started with the column at T0 = 78.2 °C (the last boundary's packing).
Feed BodyAt(const ProgramSettings& settings = Feed::Quick()) {
    Feed feed(settings);
    feed.StartAt(Stage::kBody);
    return feed;
}

// Long enough for the smoothed packing to come within 5 % of a step in its readings.
constexpr double kSmoothedSeconds = 3 * kPackingSmoothingSeconds;

// The law's steps so far apart that none falls within a test: the guard alone.
ProgramSettings WithoutSteps() {
    ProgramSettings settings = Feed::Quick();
    settings.probeStepMinutes = 60;
    return settings;
}

TEST(BodyLawTest, TheSearchRaisesTheRateUntilThePackingLeavesItsOwnTemperature) {
    ProgramSettings quick = Feed::Quick();
    quick.probeStartMlH = 200;
    Feed feed = BodyAt(quick);
    const ProgramSettings& settings = feed.program.Settings();
    feed.For(15);
    EXPECT_NEAR(RateOf(feed.open), settings.probeStartMlH, 1);
    std::vector<double> rates;
    for (int step = 0; step < 4; ++step) {
        feed.For(settings.probeStepMinutes * 60);
        rates.push_back(RateOf(feed.open));
    }
    for (std::size_t i = 1; i < rates.size(); ++i) EXPECT_GT(rates[i], rates[i - 1] * 1.15) << i;
    // One boundary's jump is not the column's: the smoothed packing takes a minute to follow.
    feed.column.packing = [&](double) { return 78.2 + (settings.probeRiseC + settings.stopRiseC) / 2; };
    feed.For(15);
    EXPECT_EQ(feed.program.Record().body.phase, BodyState::Phase::kSearching);
    feed.Until([&] { return feed.program.Record().body.phase != BodyState::Phase::kSearching; }, kSmoothedSeconds);
    const BodyState& body = feed.program.Record().body;
    EXPECT_EQ(body.phase, BodyState::Phase::kTaking);
    EXPECT_GE(body.searchMlH, rates.back() - 1);
    EXPECT_NEAR(body.startMlH, body.searchMlH * settings.bodyRatePercent / 100, 1e-9);
    feed.For(15);
    EXPECT_NEAR(RateOf(feed.open), body.startMlH, 1);
}

TEST(BodyLawTest, TheSearchEndsAtTheValvesMost) {
    Feed feed = BodyAt();
    feed.For(6 * 3600, [&] { return feed.program.Record().body.phase != BodyState::Phase::kSearching; });
    EXPECT_EQ(feed.open, kLongestOpenMs);
    EXPECT_NEAR(feed.program.Record().body.startMlH, RateOf(kLongestOpenMs), 1e-9);
}

// The guard: closed at T0 + the stop rise, going on at T0 + the resume rise, a
// decrement lower each time.
TEST(BodyLawTest, ThePackingsGuardStopsAndGoesOnLower) {
    Feed feed = BodyAt(WithoutSteps());
    const ProgramSettings& settings = feed.program.Settings();
    const double between = (settings.resumeRiseC + settings.stopRiseC) / 2;
    ASSERT_GT(between, settings.probeRiseC);
    feed.column.packing = [&](double) { return 78.2 + between; };
    feed.For(kSmoothedSeconds);
    const double taking = feed.open;
    ASSERT_GT(taking, 0);
    struct Step {
        double rise;
        bool open;
        double factor;
    };
    const double lowered = 1 - settings.decrementPercent / 100;
    const double over = settings.stopRiseC + 0.02, under = settings.resumeRiseC - 0.02;
    const Step steps[] = {
        {over, false, 1},    {between, false, 1},          {under, true, lowered},
        {over, false, lowered}, {under, true, lowered * lowered},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.rise);
        feed.column.packing = [&](double) { return 78.2 + step.rise; };
        feed.For(kSmoothedSeconds);
        EXPECT_EQ(feed.open > 0, step.open);
        EXPECT_NEAR(feed.program.Record().body.factor, step.factor, 1e-12);
    }
}

// Once the search has found the rate, it follows the packing a step at a time: a
// decrement lower while it is above the search's rise, higher while it is below, but
// never past the rate the search found.
TEST(BodyLawTest, TheRateFollowsThePackingAfterTheSearch) {
    Feed feed = BodyAt();
    const ProgramSettings& settings = feed.program.Settings();
    const double over = (settings.probeRiseC + settings.stopRiseC) / 2;
    feed.column.packing = [&](double) { return 78.2 + over; };
    feed.For(kSmoothedSeconds);
    const BodyState found = feed.program.Record().body;
    ASSERT_EQ(found.phase, BodyState::Phase::kTaking);
    const double step = settings.probeStepMinutes * 60;
    feed.For(3 * step);
    const double lowered = std::pow(1 - settings.decrementPercent / 100, 3);
    EXPECT_NEAR(feed.program.Record().body.factor, lowered, 0.2 * lowered) << "about a decrement a step";
    EXPECT_NEAR(RateOf(feed.open), found.startMlH * feed.program.Record().body.factor, 1);
    feed.column.packing = [](double) { return 78.2; };
    feed.For(30 * step);
    EXPECT_NEAR(feed.program.Record().body.factor, found.searchMlH / found.startMlH, 1e-9) << "up to the rate found";
    EXPECT_NEAR(RateOf(feed.open), found.searchMlH, 1);
}

TEST(BodyLawTest, TheStillsTemperatureLowersTheRate) {
    ProgramSettings settings;
    struct Case {
        double still;
        double share;
    };
    const Case cases[] = {{85, 1}, {94, 1}, {96, (1 + 0.15) / 2}, {98, 0.15}, {99.5, 0.15}};
    for (const Case& c : cases) EXPECT_NEAR(StillShare(settings, c.still), c.share, 1e-12) << c.still;

    settings = WithoutSteps();
    settings.taperByStill = true;
    Feed feed = BodyAt(settings);
    feed.column.packing = [](double) { return 78.2 + 0.05; };
    feed.For(kSmoothedSeconds);
    const double start = feed.program.Record().body.startMlH;
    ASSERT_GT(start, 0);
    feed.column.still = [](double) { return 96.0; };
    feed.For(15);
    EXPECT_NEAR(RateOf(feed.open), start * (1 + 0.15) / 2, 1);
    // A still reading that falls back (noise) does not raise the rate again.
    feed.column.still = [](double) { return 95.0; };
    feed.For(15);
    EXPECT_NEAR(RateOf(feed.open), start * (1 + 0.15) / 2, 1);
}

// The same column under another weather: read at a lower pressure the packing boils
// lower, and corrected it is the same column; uncorrected it would look cooled.
TEST(BodyLawTest, EveryTemperatureComparedIsCorrectedForThePressure) {
    Feed feed;
    feed.column.hPa = [](double) { return kStandardHpa; };
    feed.StartAt(Stage::kBody);
    ASSERT_NEAR(*feed.program.Record().t0C, 78.2, 1e-9);
    const double low = 993.25;
    const double rising = 78.2 + 0.05;  // at the standard atmosphere: past the search, short of the guard
    const double read = rising + BoilingPointShift(rising, kStandardHpa, low);
    ASSERT_LT(read, 78.2);  // uncorrected it is below T0
    feed.column.hPa = [&](double) { return low; };
    feed.column.packing = [&](double) { return read; };
    feed.For(kSmoothedSeconds);
    EXPECT_EQ(feed.program.Record().body.phase, BodyState::Phase::kTaking);
}

TEST(BodyLawTest, ThePackingThresholdsLawAsksForItsThresholdAtT0AndFollowsTheLaw) {
    ProgramSettings settings = Feed::Quick();
    settings.bodyLaw = BodyLaw::kPackingThreshold;
    Feed feed(settings);
    feed.column.hPa = [](double) { return 1003.25; };
    feed.For(15);
    feed.program.TakeTold();
    ASSERT_EQ(feed.program.Start(Stage::kBody), std::nullopt);
    std::optional<double> asked;
    for (const Told& told : feed.program.TakeTold()) {
        if (told.kind == Told::Kind::kPackingThreshold) asked = told.celsius;
    }
    ASSERT_TRUE(asked);
    EXPECT_NEAR(*asked, 78.2, 1e-9);  // at the pressure it was read at
    feed.lawOpenMs = 130;
    feed.For(30);
    EXPECT_EQ(feed.open, 130);
    // Shut for the stop's time by the law's own tolerance stop: the body ends.
    feed.lawOpenMs = 0;
    feed.Until([&] { return feed.program.Record().stage != Stage::kBody; }, 3600);
    EXPECT_EQ(feed.program.Record().stage, Stage::kTailsJar);
}

}  // namespace
}  // namespace otbor::program
