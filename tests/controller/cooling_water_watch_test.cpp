#include "controller/cooling_water_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace otbor {
namespace {

using Clock = CoolingWaterWatch::Clock;
using File = TimedValueRead::File;
using std::chrono::milliseconds;

constexpr long long kNow = 1'800'000'000;  // the wall clock, UTC seconds

// One look at the flow file, half a second after the one before.
struct Look {
    File file;
    double litresPerMinute = 0;
    long long age = 0;  // the reading's, seconds
};

Look Flow(double litresPerMinute, long long age = 0) { return {File::kRead, litresPerMinute, age}; }

// What each look left: 'S' stopped, '.' not, and the file's freshness as a letter:
// f fresh, o old, a ahead, m malformed, n none.
std::string Watch(const std::vector<Look>& looks) {
    CoolingWaterWatch watch(0.3);
    std::string said;
    Clock::time_point at{};
    for (const Look& look : looks) {
        const CoolingWater& water =
            watch.Look({look.file, {look.litresPerMinute, kNow - look.age}}, at, kNow);
        said += water.stopped ? 'S' : '.';
        said += "nfoam"[static_cast<int>(water.file)];
        said += ' ';
        at += milliseconds(500);
    }
    return said;
}

TEST(CoolingWaterWatchTest, AFlowBelowTheMinimumForTwoSecondsIsAStop) {
    const Look missing{File::kMissing};
    const Look malformed{File::kMalformed};
    const struct {
        const char* name;
        std::vector<Look> looks;
        std::string said;
    } cases[] = {
        {"flowing", {Flow(1), Flow(0.3), Flow(0.31)}, ".f .f .f "},
        {"below for 2 s", {Flow(1), Flow(0.1), Flow(0), Flow(0.2), Flow(0.1), Flow(0.1)}, ".f .f .f .f .f Sf "},
        {"below for 1.5 s and back", {Flow(0.1), Flow(0.1), Flow(0.1), Flow(0.1), Flow(0.5), Flow(0.1)},
         ".f .f .f .f .f .f "},
        {"it lasts until a fresh reading at the minimum",
         {Flow(0.1), Flow(0.1), Flow(0.1), Flow(0.1), Flow(0.1), Flow(0.1, 10), malformed, Flow(0.3)},
         ".f .f .f .f Sf So Sm .f "},
        {"a stale reading is never judged", {Flow(0.1, 6), Flow(0.1, 6), Flow(0.1, 6), Flow(0.1, 6), Flow(0.1, 6)},
         ".o .o .o .o .o "},
        {"five seconds old is still fresh", {Flow(1, 5), Flow(1, -5), Flow(1, -6)}, ".f .f .a "},
        {"a reading from the future is not fresh",
         {Flow(0.1, -60), Flow(0.1, -60), Flow(0.1, -60), Flow(0.1, -60), Flow(0.1, -60)},
         ".a .a .a .a .a "},
        {"a negative flow is no reading", {Flow(-1), Flow(-1), Flow(-1), Flow(-1), Flow(-1)}, ".m .m .m .m .m "},
        {"without the file nothing is watched", {missing, missing}, ".n .n "},
        {"a file gone ends a stop",
         {Flow(0), Flow(0), Flow(0), Flow(0), Flow(0), missing, Flow(0)},
         ".f .f .f .f Sf .n .f "},
        // The 2 s are the looks' own: a look that found no fresh reading does not reset them.
        {"old readings between low ones", {Flow(0.1), Flow(0.1, 9), Flow(0.1, 9), Flow(0.1, 9), Flow(0.1)},
         ".f .o .o .o Sf "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Watch(c.looks), c.said) << c.name;
    }
}

// A time read from a file may lie anywhere; it is compared, never subtracted.
TEST(CoolingWaterWatchTest, ExtremeTimesAreNotFresh) {
    CoolingWaterWatch watch(0.3);
    for (const long long time : {std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()}) {
        EXPECT_NE(watch.Look({File::kRead, {0, time}}, Clock::time_point{}, kNow).file, CoolingWater::File::kFresh)
            << time;
    }
}

}  // namespace
}  // namespace otbor
