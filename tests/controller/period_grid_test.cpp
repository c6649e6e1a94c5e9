#include "controller/period_grid.h"

#include <gtest/gtest.h>

#include <chrono>

namespace otbor {
namespace {

using namespace std::chrono_literals;
using Clock = PeriodGrid::Clock;

const Clock::time_point kStart = Clock::time_point(1234567us);
constexpr Clock::duration kPeriod = 2500ms;

TEST(PeriodGridTest, TicksLateByAnyAmountUnderAPeriodStayOnTheGridForever) {
    PeriodGrid grid(kStart, kPeriod);
    Clock::time_point deadline = grid.NextAfter(kStart);
    EXPECT_EQ(deadline, kStart + kPeriod);
    // Ten hours of ticks, each late by a different fraction of a millisecond up to
    // most of a period: a timer that re-armed from its tick would have drifted hours.
    constexpr int kTicks = 14'400;
    for (int k = 1; k < kTicks; ++k) {
        const Clock::duration lateness = (k * 7919us) % 2400ms;
        deadline = grid.NextAfter(deadline + lateness);
        ASSERT_EQ(deadline, kStart + (k + 1) * kPeriod) << "tick " << k;
    }
}

TEST(PeriodGridTest, DeadlinesMissedWhileTheLoopWasHeldAreSkippedNotMadeUp) {
    PeriodGrid grid(kStart, kPeriod);
    ASSERT_EQ(grid.NextAfter(kStart), kStart + kPeriod);
    // The tick of period 1 runs 3.4 periods late: periods 2, 3 and 4 have passed.
    EXPECT_EQ(grid.NextAfter(kStart + kPeriod + 8500ms), kStart + 5 * kPeriod);
    EXPECT_EQ(grid.NextAfter(kStart + 5 * kPeriod), kStart + 6 * kPeriod);
}

TEST(PeriodGridTest, ATickExactlyOnALaterGridPointWaitsForTheNextOne) {
    PeriodGrid grid(kStart, kPeriod);
    grid.NextAfter(kStart);
    EXPECT_EQ(grid.NextAfter(kStart + 3 * kPeriod), kStart + 4 * kPeriod);
}

TEST(PeriodGridTest, AnEarlyTickNeverGetsItsOwnDeadlineAgain) {
    PeriodGrid grid(kStart, kPeriod);
    ASSERT_EQ(grid.NextAfter(kStart), kStart + kPeriod);
    // A timer that rounds its wait may wake just before the deadline it was set for.
    EXPECT_EQ(grid.NextAfter(kStart + kPeriod - 300us), kStart + 2 * kPeriod);
    EXPECT_EQ(grid.NextAfter(kStart), kStart + 3 * kPeriod);
}

}  // namespace
}  // namespace otbor
