#include "window/precise_period_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QtTest/QTest>

#include "tests/window/alarm_backends.h"

namespace {

using namespace std::chrono_literals;
using otbor::MonotonicAlarm;
using Clock = std::chrono::steady_clock;

// Long enough for a loaded machine to deliver what is due; nothing here depends on
// how soon it comes. The grid's arithmetic is tested without waiting, in the
// controller's tests; these cases test the delivery on the event loop.
constexpr int kPatienceMs = 10'000;

// Every case runs on the timerfd and on the QTimer that stands in where there is none.
class PrecisePeriodTimerTest : public ::testing::TestWithParam<MonotonicAlarm::Backend> {
protected:
    bool WaitForTicks(std::size_t count) {
        return QTest::qWaitFor([&] { return ticks.size() >= count; }, kPatienceMs);
    }

    // Runs the loop for a while that is far shorter than any period here.
    static void DeliverWhatIsDue() {
        const auto end = Clock::now() + 5ms;
        while (Clock::now() < end) QCoreApplication::processEvents();
    }

    std::vector<Clock::time_point> ticks;
};

TEST_P(PrecisePeriodTimerTest, UsesTheBackendAskedFor) {
    const MonotonicAlarm alarm([] {}, GetParam());
#ifdef __linux__
    EXPECT_EQ(alarm.InUse(), GetParam());
#else
    EXPECT_EQ(alarm.InUse(), MonotonicAlarm::Backend::kQTimer);
#endif
}

// Never a tick before its grid point, and never more ticks than grid points passed.
TEST_P(PrecisePeriodTimerTest, TicksComeOnePerPeriodAndNeverEarly) {
    constexpr auto kPeriod = 20ms;
    otbor::PrecisePeriodTimer timer(kPeriod, [&](Clock::time_point) { ticks.push_back(Clock::now()); }, 0ms, GetParam());
    const Clock::time_point start = Clock::now();
    timer.Start();
    ASSERT_TRUE(WaitForTicks(25));
    const Clock::time_point end = Clock::now();
    timer.Stop();

    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i], start + static_cast<int>(i + 1) * kPeriod) << "tick " << i;
    }
    EXPECT_LE(static_cast<long>(ticks.size()), (end - start) / kPeriod);
}

// A long alarm sound holds the loop over several deadlines: they give one late tick,
// not a burst, and the next tick waits for the next grid point.
TEST_P(PrecisePeriodTimerTest, DeadlinesMissedWhileTheLoopIsHeldGiveOneTick) {
    constexpr auto kPeriod = 100ms;
    otbor::PrecisePeriodTimer timer(kPeriod, [&](Clock::time_point) { ticks.push_back(Clock::now()); }, 0ms, GetParam());
    const Clock::time_point start = Clock::now();
    timer.Start();
    std::this_thread::sleep_for(4 * kPeriod + kPeriod / 4);

    DeliverWhatIsDue();
    DeliverWhatIsDue();
    ASSERT_EQ(ticks.size(), 1u);
    ASSERT_TRUE(WaitForTicks(2));
    EXPECT_GE(ticks[1], start + 5 * kPeriod);
}

// A tick that ends more than half a period late starts its pulse too close to the next
// grid point: that point is skipped, so that the two pulses cannot run into one.
TEST_P(PrecisePeriodTimerTest, ATickThatRunsLongLeavesRoomBeforeTheNext) {
    constexpr auto kPeriod = 100ms;
    otbor::PrecisePeriodTimer timer(
        kPeriod,
        [&](Clock::time_point) {
            ticks.push_back(Clock::now());
            if (ticks.size() == 1) std::this_thread::sleep_for(kPeriod * 6 / 10);
        },
        0ms, GetParam());
    const Clock::time_point start = Clock::now();
    timer.Start();
    ASSERT_TRUE(WaitForTicks(2));
    EXPECT_GE(ticks[1], start + 3 * kPeriod);
}

// A tick comes up to its lead before its period and is told the period's start, which
// keeps to the grid whenever the tick comes.
TEST_P(PrecisePeriodTimerTest, ATickComesAheadAndIsToldItsPeriodsStart) {
    constexpr auto kPeriod = 50ms;
    constexpr auto kLead = 20ms;
    std::vector<Clock::time_point> periodStarts;
    otbor::PrecisePeriodTimer timer(
        kPeriod,
        [&](Clock::time_point periodStart) {
            ticks.push_back(Clock::now());
            periodStarts.push_back(periodStart);
        },
        kLead, GetParam());
    const Clock::time_point start = Clock::now();
    timer.Start();
    ASSERT_TRUE(WaitForTicks(10));
    timer.Stop();

    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i], periodStarts[i] - kLead) << "tick " << i;
        EXPECT_GE(periodStarts[i], start + static_cast<int>(i + 1) * kPeriod) << "tick " << i;
        EXPECT_EQ((periodStarts[i] - periodStarts[0]) % kPeriod, Clock::duration(0)) << "tick " << i;
    }
}

TEST_P(PrecisePeriodTimerTest, StopEndsTheTicksAlsoFromWithinATick) {
    constexpr auto kPeriod = 10ms;
    otbor::PrecisePeriodTimer* self = nullptr;
    otbor::PrecisePeriodTimer timer(
        kPeriod,
        [&](Clock::time_point) {
            ticks.push_back(Clock::now());
            if (ticks.size() == 3) self->Stop();
        },
        0ms, GetParam());
    self = &timer;
    timer.Start();
    ASSERT_TRUE(WaitForTicks(3));
    QTest::qWait(150);
    EXPECT_EQ(ticks.size(), 3u);

    timer.Start();
    timer.Stop();
    QTest::qWait(150);
    EXPECT_EQ(ticks.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrecisePeriodTimerTest,
                         ::testing::Values(MonotonicAlarm::Backend::kTimerfd,
                                           MonotonicAlarm::Backend::kQTimer),
                         otbor::testing::BackendName);

}  // namespace
