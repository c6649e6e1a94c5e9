#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QtTest/QTest>

#include "tests/window/alarm_backends.h"

#include "window/precise_pulse_timer.h"

namespace {

// Long enough for a loaded machine to deliver an expiry that is due; nothing here
// depends on how soon it comes.
constexpr int kPatienceMs = 5000;
constexpr int kQuietMs = 150;

using otbor::MonotonicAlarm;

// Every case runs on the timerfd and on the QTimer that stands in where there is none.
class PrecisePulseTimerTest : public ::testing::TestWithParam<MonotonicAlarm::Backend> {
protected:
    bool WaitForExpiries(int count) {
        return QTest::qWaitFor([&] { return expiries >= count; }, kPatienceMs);
    }

    // Blocks without running the loop, so that a due expiry waits undelivered.
    static void SleepPast(int milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds + 20));
    }

    int expiries = 0;
    otbor::PrecisePulseTimer timer{[this] { ++expiries; }, GetParam()};
};

TEST_P(PrecisePulseTimerTest, StartsWithIntervalZero) { EXPECT_EQ(timer.Interval(), 0); }

TEST_P(PrecisePulseTimerTest, OneExpiryPerEnable) {
    timer.SetInterval(30);
    EXPECT_EQ(timer.Interval(), 30);
    timer.Enable();
    ASSERT_TRUE(WaitForExpiries(1));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 1);

    timer.Enable();
    ASSERT_TRUE(WaitForExpiries(2));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 2);
}

TEST_P(PrecisePulseTimerTest, EnableWhileCountingStartsAgainWithoutASecondExpiry) {
    timer.SetInterval(30);
    timer.Enable();
    timer.Enable();
    ASSERT_TRUE(WaitForExpiries(1));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 1);
}

TEST_P(PrecisePulseTimerTest, DisableBeforeExpiryCancelsIt) {
    timer.SetInterval(30);
    timer.Enable();
    timer.Disable();
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 0);
}

TEST_P(PrecisePulseTimerTest, IntervalZeroNeverExpires) {
    timer.Enable();
    QTest::qWait(kQuietMs);
    timer.SetInterval(-5);
    EXPECT_EQ(timer.Interval(), 0);
    timer.Enable();
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 0);
}

TEST_P(PrecisePulseTimerTest, SettingTheIntervalWhileCountingRestartsOrStopsIt) {
    timer.SetInterval(60'000);
    timer.Enable();
    timer.SetInterval(30);
    ASSERT_TRUE(WaitForExpiries(1));

    timer.Enable();
    timer.SetInterval(0);
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 1);
}

TEST_P(PrecisePulseTimerTest, SettingTheIntervalWhileIdleStartsNothing) {
    timer.SetInterval(10);
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 0);
}

// An expiry that fell due while another handler ran is dropped when that handler
// disables or restarts the timer.
TEST_P(PrecisePulseTimerTest, UndeliveredExpiryIsDroppedByDisableOrRestart) {
    timer.SetInterval(1);
    timer.Enable();
    SleepPast(1);
    timer.Disable();
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 0);

    timer.Enable();
    SleepPast(1);
    timer.SetInterval(60'000);
    QTest::qWait(kQuietMs);
    EXPECT_EQ(expiries, 0);
}

TEST_P(PrecisePulseTimerTest, TheExpiryMayDisableTheTimer) {
    otbor::PrecisePulseTimer* self = nullptr;
    int ends = 0;
    otbor::PrecisePulseTimer pulseEnd([&] {
        ++ends;
        self->Disable();
    }, GetParam());
    self = &pulseEnd;
    pulseEnd.SetInterval(20);
    pulseEnd.Enable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, kPatienceMs));
    QTest::qWait(kQuietMs);
    EXPECT_EQ(ends, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrecisePulseTimerTest,
                         ::testing::Values(MonotonicAlarm::Backend::kTimerfd,
                                           MonotonicAlarm::Backend::kQTimer),
                         otbor::testing::BackendName);

}  // namespace
