#include "devices/pulse_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace otbor {
namespace {

using namespace std::chrono_literals;
using Clock = PulseSchedule::Clock;

// The schedule in fake time: the writes made, each as "ms:value", and "?" before the
// writes that read the line back first.
class PulseScheduleTest : public ::testing::Test {
protected:
    Clock::time_point At(long ms) const { return origin_ + std::chrono::milliseconds(ms); }

    // Runs the writes due up to `ms`, each at its own deadline, as the timing thread does.
    void RunUntil(long ms) {
        for (;;) {
            const auto deadline = schedule_.NextDeadline();
            const Clock::time_point now =
                deadline && *deadline <= At(ms) ? std::max(*deadline, now_) : At(ms);
            now_ = now;
            const auto write = schedule_.TakeDue(now);
            if (!write) {
                if (now != At(ms)) ADD_FAILURE() << "nothing was due at a deadline";
                return;
            }
            const long when = std::chrono::duration_cast<std::chrono::milliseconds>(now - origin_).count();
            writes_.push_back((write->readBackFirst ? "?" : "") + std::to_string(when) + ":" +
                              std::to_string(write->value));
        }
    }

    const Clock::time_point origin_ = Clock::now();
    Clock::time_point now_ = origin_;
    PulseSchedule schedule_;
    std::vector<std::string> writes_;
};

TEST_F(PulseScheduleTest, APulseOpensAtItsStartAndClosesItsLengthLater) {
    schedule_.AddPulse(At(100), 713ms);
    RunUntil(2000);
    EXPECT_EQ(writes_, (std::vector<std::string>{"?100:1", "813:0"}));
    EXPECT_TRUE(schedule_.Idle());
}

// A closed level asked for while a pulse is on is that pulse's end: a late tick never
// cuts a pulse short.
TEST_F(PulseScheduleTest, TheClosedLevelNeverCutsAPulseShort) {
    schedule_.AddPulse(At(0), 750ms);
    RunUntil(100);
    schedule_.HoldClosed();
    RunUntil(2500);
    schedule_.HoldClosed();
    RunUntil(5000);
    EXPECT_EQ(writes_, (std::vector<std::string>{"?0:1", "750:0", "?2500:0"}));
}

// A pulse given while one is on starts when it has ended: the two never run into one
// nor cut each other.
TEST_F(PulseScheduleTest, APulseGivenDuringAnotherWaitsForItsEnd) {
    schedule_.AddPulse(At(0), 700ms);
    RunUntil(500);
    schedule_.AddPulse(At(500), 300ms);
    RunUntil(3000);
    EXPECT_EQ(writes_, (std::vector<std::string>{"?0:1", "700:0", "?700:1", "1000:0"}));
}

TEST_F(PulseScheduleTest, ACloseTakesBackThePulsesToComeAndIsTheLastWrite) {
    for (long start : {0, 2500, 5000}) schedule_.AddPulse(At(start), 700ms);
    RunUntil(3000);
    schedule_.Close();
    RunUntil(10000);
    EXPECT_EQ(writes_, (std::vector<std::string>{"?0:1", "700:0", "?2500:1", "3000:0"}));
    ASSERT_TRUE(schedule_.LastCutPulse().has_value());
    EXPECT_EQ(*schedule_.LastCutPulse(), 500ms);
    EXPECT_TRUE(schedule_.Idle());
}

TEST_F(PulseScheduleTest, ACloseBetweenPulsesCutsNothingAndStillWritesClosed) {
    schedule_.AddPulse(At(0), 700ms);
    RunUntil(1000);
    schedule_.Close();
    RunUntil(1000);
    EXPECT_EQ(writes_, (std::vector<std::string>{"?0:1", "700:0", "1000:0"}));
    EXPECT_FALSE(schedule_.LastCutPulse().has_value());
}

// A close that comes after the pulse's end was due but before it was written counts
// the pulse whole, never longer.
TEST_F(PulseScheduleTest, ALateCloseCountsNoMoreThanThePulse) {
    schedule_.AddPulse(At(0), 700ms);
    RunUntil(0);
    schedule_.Close();
    ASSERT_TRUE(schedule_.TakeDue(At(900)).has_value());
    EXPECT_EQ(*schedule_.LastCutPulse(), 700ms);
}

// The close is counted from the moment the valve really opened, not from when the
// opening was taken off the schedule.
TEST_F(PulseScheduleTest, TheWidthCountsFromTheRealOpening) {
    schedule_.AddPulse(At(0), 700ms);
    ASSERT_TRUE(schedule_.TakeDue(At(0)).has_value());
    schedule_.OpenedAt(At(3));
    EXPECT_EQ(schedule_.NextDeadline(), At(703));
    EXPECT_FALSE(schedule_.TakeDue(At(702)).has_value());
    EXPECT_EQ(schedule_.TakeDue(At(703))->value, 0);
}

// A tick gave the pulse, and the close came before the valve had opened: it delivered
// nothing, and says so.
TEST_F(PulseScheduleTest, APulseTakenBackBeforeItBeganDeliveredNothing) {
    schedule_.AddPulse(At(100), 700ms);
    schedule_.Close();
    RunUntil(1000);
    EXPECT_EQ(writes_, (std::vector<std::string>{"0:0"}));
    EXPECT_EQ(schedule_.LastCutPulse(), Clock::duration::zero());
}

TEST_F(PulseScheduleTest, APulseOfNoLengthIsTheClosedLevel) {
    schedule_.AddPulse(At(0), 0ms);
    RunUntil(100);
    EXPECT_EQ(writes_, (std::vector<std::string>{"?0:0"}));
}

}  // namespace
}  // namespace otbor
