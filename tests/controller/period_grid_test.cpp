#include "controller/period_grid.h"

#include <gtest/gtest.h>

#include <chrono>

namespace otbor {
namespace {

using namespace std::chrono_literals;
using Clock = PeriodGrid::Clock;

const Clock::time_point kStart = Clock::time_point(1234567us);
constexpr Clock::duration kPeriod = 2500ms;

TEST(PeriodGridTest, TicksLateByUpToHalfAPeriodStayOnTheGridForever) {
    PeriodGrid grid(kStart, kPeriod);
    Clock::time_point deadline = grid.NextAfter(kStart);
    EXPECT_EQ(deadline, kStart + kPeriod);
    // Ten hours of ticks, each ending late by a different amount up to half a period:
    // a timer that re-armed from its tick would have drifted by hours.
    constexpr int kTicks = 14'400;
    for (int k = 1; k < kTicks; ++k) {
        const Clock::duration lateness = (k * 7919us) % 1250001us;
        deadline = grid.NextAfter(deadline + lateness);
        ASSERT_EQ(deadline, kStart + (k + 1) * kPeriod) << "tick " << k;
    }
}

TEST(PeriodGridTest, DeadlinesMissedWhileTheLoopWasHeldAreSkippedNotMadeUp) {
    PeriodGrid grid(kStart, kPeriod);
    ASSERT_EQ(grid.NextAfter(kStart), kStart + kPeriod);
    // The tick of period 1 ends 3.4 periods late: periods 2, 3 and 4 have passed.
    EXPECT_EQ(grid.NextAfter(kStart + kPeriod + 8500ms), kStart + 5 * kPeriod);
    EXPECT_EQ(grid.NextAfter(kStart + 5 * kPeriod), kStart + 6 * kPeriod);
}

// A tick that ends closer than half a period to the next grid point would start its
// pulse so shortly before the next tick that the two pulses could run into one.
TEST(PeriodGridTest, ATickEndingLessThanHalfAPeriodBeforeTheNextPointSkipsIt) {
    const struct {
        Clock::duration endsAfterItsDeadline;
        int nextPeriod;
    } cases[] = {
        {0ms, 2},     {1249ms, 2}, {1250ms, 2},  {1251ms, 3},
        {2400ms, 3},  {2500ms, 3}, {3750ms, 3},  {3751ms, 4},
    };
    for (const auto& c : cases) {
        PeriodGrid grid(kStart, kPeriod);
        ASSERT_EQ(grid.NextAfter(kStart), kStart + kPeriod);
        EXPECT_EQ(grid.NextAfter(kStart + kPeriod + c.endsAfterItsDeadline),
                  kStart + c.nextPeriod * kPeriod)
            << std::chrono::duration_cast<std::chrono::milliseconds>(c.endsAfterItsDeadline).count()
            << " ms late";
    }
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
