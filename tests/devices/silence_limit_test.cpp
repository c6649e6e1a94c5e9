#include "devices/silence_limit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devices/output_guard.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;
using Clock = SilenceLimit::Clock;

struct Heard {
    long atMs;
    char byte;
};

struct Case {
    const char* what;
    std::vector<Heard> heard;
    std::optional<long> deadlineMs;  // none: nothing judged
    bool inDiskWait = false;
};

// The program's signs of life as the guard hears them, at moments of fake time, and
// when it would take the program for hung after the last of them: the limit 6 s, the
// disk's allowance 30 s.
TEST(SilenceLimitTest, TheLimitRunsFromTheLastSignOfLife) {
    const Case cases[] = {
        {"nothing heard yet: the start is not judged", {}, std::nullopt},
        {"a sign of life", {{100, kGuardAlive}}, 6'100},
        {"each one gives the limit again", {{100, kGuardAlive}, {2'600, kGuardAlive}}, 8'600},
        {"a write that waits for the disk", {{100, kGuardAlive}, {150, kGuardDiskWait}}, 30'150, true},
        {"the limit again once the write is done",
         {{100, kGuardAlive}, {150, kGuardDiskWait}, {9'000, kGuardAlive}}, 15'000},
        {"a rest judges nothing", {{100, kGuardAlive}, {200, kGuardResting}}, std::nullopt},
        {"a rest even during a write", {{100, kGuardDiskWait}, {200, kGuardResting}}, std::nullopt},
        {"the first sign after a rest", {{100, kGuardResting}, {5'000, kGuardAlive}}, 11'000},
        {"a byte it does not know is no sign of life", {{100, kGuardAlive}, {5'000, 'x'}}, 6'100},
    };
    const Clock::time_point origin = Clock::now();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SilenceLimit silence(6s, 30s);
        for (const Heard& heard : c.heard) silence.Heard(heard.byte, origin + std::chrono::milliseconds(heard.atMs));
        if (c.deadlineMs) {
            ASSERT_TRUE(silence.Deadline().has_value());
            EXPECT_EQ(*silence.Deadline() - origin, std::chrono::milliseconds(*c.deadlineMs));
        } else {
            EXPECT_FALSE(silence.Deadline().has_value());
        }
        EXPECT_EQ(silence.InDiskWait(), c.inDiskWait);
    }
}

// The record says how long the program had been silent when it was stopped.
TEST(SilenceLimitTest, SilentForCountsFromTheLastSignOfLife) {
    const Clock::time_point origin = Clock::now();
    SilenceLimit silence(6s, 30s);
    silence.Heard(kGuardAlive, origin);
    silence.Heard(kGuardDiskWait, origin + 1s);
    silence.Heard('x', origin + 2s);
    EXPECT_EQ(silence.SilentFor(origin + 31s), 30s);
}

}  // namespace
}  // namespace otbor
