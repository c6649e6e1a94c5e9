#include "devices/pulse_schedule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace otbor {
namespace {

using namespace std::chrono_literals;
using Clock = PulseSchedule::Clock;

// Orders given at moments of fake time, each after the writes due before it have been
// made, and what the port is written then.
struct Order {
    long at;
    enum { kPulse, kClosed, kClose, kTakeBack, kHeaterOn, kHeaterOff } what;
    long startMs = 0;  // kPulse and kClosed: the period's start
    long lengthMs = 0;
};

struct Script {
    const char* what;
    std::vector<Order> orders;
    std::vector<std::string> writes;
    std::optional<long> cutMs = std::nullopt;  // what the last close says it cut
};

// The schedule in fake time: the writes made, each as "ms:value", "h" before a heater
// write, and "?" before the writes that read the line back first.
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
            writes_.push_back(std::string(write->readBackFirst ? "?" : "") +
                              (write->line == PulseSchedule::Line::kHeater ? "h" : "") +
                              std::to_string(when) + ":" + std::to_string(write->value));
        }
    }

    const Clock::time_point origin_ = Clock::now();
    Clock::time_point now_ = origin_;
    PulseSchedule schedule_;
    std::vector<std::string> writes_;

    void RunScript(const Script& script, bool withHeater);
};

void PulseScheduleTest::RunScript(const Script& script, bool withHeater) {
    schedule_ = PulseSchedule{withHeater};
    writes_.clear();
    now_ = origin_;
    for (const Order& order : script.orders) {
        RunUntil(order.at);
        switch (order.what) {
        case Order::kPulse:
            schedule_.AddPulse(At(order.startMs), std::chrono::milliseconds(order.lengthMs));
            break;
        case Order::kClosed: schedule_.HoldClosed(At(order.startMs)); break;
        case Order::kClose: schedule_.Close(); break;
        case Order::kTakeBack: schedule_.TakeBackWaiting(); break;
        case Order::kHeaterOn: schedule_.SetHeater(true); break;
        case Order::kHeaterOff: schedule_.SetHeater(false); break;
        }
    }
    RunUntil(20000);
    EXPECT_EQ(writes_, script.writes) << script.what;
    EXPECT_TRUE(schedule_.Idle()) << script.what;
    if (script.cutMs) {
        EXPECT_EQ(schedule_.LastCutPulse(), std::chrono::milliseconds(*script.cutMs)) << script.what;
    } else {
        EXPECT_FALSE(schedule_.LastCutPulse().has_value()) << script.what;
    }
}

TEST_F(PulseScheduleTest, OrdersAreWrittenWholeAndInOrder) {
    const Script scripts[] = {
        {"a pulse opens at its start and closes its length later",
         {{0, Order::kPulse, 100, 713}},
         {"?100:1", "813:0"}},
        // A late tick never cuts a pulse short.
        {"the closed level during a pulse is that pulse's end",
         {{0, Order::kPulse, 0, 750}, {100, Order::kClosed, 100}, {2500, Order::kClosed, 2500}},
         {"?0:1", "750:0", "?2500:0"}},
        {"a pulse given during another starts at its end, never running into it",
         {{0, Order::kPulse, 0, 700}, {500, Order::kPulse, 500, 300}},
         {"?0:1", "700:0", "?700:1", "1000:0"}},
        {"a close cuts the pulse on and takes back those to come",
         {{0, Order::kPulse, 0, 700}, {0, Order::kPulse, 2500, 700}, {0, Order::kPulse, 5000, 700},
          {3000, Order::kClose}},
         {"?0:1", "700:0", "?2500:1", "3000:0"},
         500},
        {"a close between pulses cuts nothing and still writes closed",
         {{0, Order::kPulse, 0, 700}, {1000, Order::kClose}},
         {"?0:1", "700:0", "1000:0"}},
        {"a pulse taken back before it began delivered nothing",
         {{0, Order::kPulse, 100, 700}, {0, Order::kClose}},
         {"0:0"},
         0},
        {"a pulse of no length is the closed level",
         {{0, Order::kPulse, 0, 0}},
         {"?0:0"}},
        // The tick hands a period its pulse a little ahead; the valve keeps the grid.
        {"a period's pulse given ahead opens at the period's start",
         {{2400, Order::kPulse, 2500, 713}},
         {"?2500:1", "3213:0"}},
        {"a period's closed level given ahead is written at the period's start",
         {{2400, Order::kClosed, 2500}},
         {"?2500:0"}},
        {"a close takes back a pulse given ahead",
         {{2400, Order::kPulse, 2500, 713}, {2450, Order::kClose}},
         {"2450:0"},
         0},
        {"a pulse taken back before its start leaves its period the closed level",
         {{2400, Order::kPulse, 2500, 713}, {2450, Order::kTakeBack}},
         {"?2500:0"}},
        {"a take-back lets the pulse on end at its length",
         {{0, Order::kPulse, 0, 713}, {300, Order::kTakeBack}, {2400, Order::kClosed, 2500}},
         {"?0:1", "713:0", "?2500:0"}},
    };
    for (const Script& script : scripts) RunScript(script, false);
}

// The heater's line is rewritten at each period's start, just before the valve's first
// write, and a change of its level comes at once, but never while the valve is open.
TEST_F(PulseScheduleTest, TheHeaterIsWrittenAtThePeriodsStartBeforeThePulseNeverDuringIt) {
    const Script scripts[] = {
        {"each period's start: the heater first, then the pulse",
         {{0, Order::kHeaterOn}, {0, Order::kPulse, 0, 700}, {2500, Order::kPulse, 2500, 700}},
         {"h0:0", "h0:1", "?h0:1", "?0:1", "700:0", "?h2500:1", "?2500:1", "3200:0"}},
        {"the heater is written off before anything else",
         {{0, Order::kPulse, 0, 700}},
         {"h0:0", "?h0:0", "?0:1", "700:0"}},
        {"a period without a pulse: the heater before the closed level",
         {{0, Order::kClosed}, {2500, Order::kClosed, 2500}},
         {"h0:0", "?h0:0", "?0:0", "?h2500:0", "?2500:0"}},
        {"a pulse given for later: the heater waits for its start",
         {{0, Order::kPulse, 100, 700}},
         {"h0:0", "?h100:0", "?100:1", "800:0"}},
        {"a permit withdrawn during a pulse is written at its end",
         {{0, Order::kHeaterOn}, {0, Order::kPulse, 0, 700}, {300, Order::kHeaterOff}},
         {"h0:0", "h0:1", "?h0:1", "?0:1", "700:0", "h700:0"}},
        {"a close cuts the pulse first, then the heater goes off",
         {{0, Order::kHeaterOn},
          {0, Order::kPulse, 0, 700},
          {300, Order::kHeaterOff},
          {300, Order::kClose}},
         {"h0:0", "h0:1", "?h0:1", "?0:1", "300:0", "h300:0"},
         300},
        {"a level set again unchanged writes nothing more",
         {{0, Order::kHeaterOff}, {100, Order::kHeaterOff}},
         {"h0:0"}},
    };
    for (const Script& script : scripts) RunScript(script, true);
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

// Only a pulse that has not opened is taken back: one already on delivers, and counts.
TEST_F(PulseScheduleTest, ATakeBackSaysWhetherAPulseWasWaiting) {
    schedule_.AddPulse(At(100), 700ms);
    EXPECT_TRUE(schedule_.TakeBackWaiting());
    EXPECT_FALSE(schedule_.TakeBackWaiting()) << "nothing left";
    schedule_.AddPulse(At(2500), 700ms);
    RunUntil(2500);
    EXPECT_FALSE(schedule_.TakeBackWaiting()) << "the pulse is on";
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

}  // namespace
}  // namespace otbor
