#include "logger/line_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace otbor::logger {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(LineScheduleTest, KeepsToStartPlusKIntervalsWhateverAReadingTakes) {
    const nanoseconds start = 5s;
    LineSchedule schedule(start, 2s);
    const nanoseconds readingTimes[] = {300ms, 900ms, 751ms, 1999ms, 10ms, 1ms};
    nanoseconds lineStart = start;
    for (std::size_t k = 0; k < std::size(readingTimes); ++k) {
        const nanoseconds due = schedule.NextDue(lineStart + readingTimes[k]);
        EXPECT_EQ(due, start + static_cast<long>(k + 1) * 2s) << "line " << k + 1;
        lineStart = due;
    }
}

TEST(LineScheduleTest, ALateLineFollowsAtOnceWithoutBacklog) {
    LineSchedule schedule(0s, 2s);
    EXPECT_EQ(schedule.NextDue(100ms), 2s);
    EXPECT_EQ(schedule.NextDue(2100ms), 4s);
    // A reading that took 3 s: the 6 s line starts at once, at 7 s, and is the only one.
    EXPECT_EQ(schedule.NextDue(7s), 7s);
    EXPECT_EQ(schedule.NextDue(7100ms), 8s);
    // A stall of a minute gives one line at once, not thirty.
    EXPECT_EQ(schedule.NextDue(70500ms), 70500ms);
    EXPECT_EQ(schedule.NextDue(70600ms), 72s);
    // Readings that always take longer than the interval follow each other at once.
    EXPECT_EQ(schedule.NextDue(74500ms), 74500ms);
    EXPECT_EQ(schedule.NextDue(77s), 77s);
}

TEST(LineScheduleTest, ALineEndingExactlyOnItsSuccessorsTimeLetsItStartAtOnce) {
    LineSchedule schedule(0s, 1500ms);
    EXPECT_EQ(schedule.NextDue(1500ms), 1500ms);
    EXPECT_EQ(schedule.NextDue(1600ms), 3s);
}

}  // namespace
}  // namespace otbor::logger
