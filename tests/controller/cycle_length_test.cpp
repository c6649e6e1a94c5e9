#include "controller/cycle_length.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

using namespace std::chrono_literals;

// A cycle of the initial 5 periods and one more, by the state's own `cikl` wherever that
// gives a cycle; by the timer's period where a damaged state file gives none.
TEST(CycleLengthTest, IsTheStatesArithmeticUnlessThatGivesNoCycle) {
    const struct {
        const char* cikl;
        std::chrono::milliseconds length;
    } cases[] = {
        {"2500", 15000ms},
        {"3000", 18000ms},
        {"2500.9", 15005ms},
        {"0", 0ms},
        {"кот", 0ms},  // no number reads as 0
        {"14400000", 24h},
        {"14400001", 15000ms},
        {"-2500", 15000ms},
        {"1e300", 15000ms},
        {"9223372036854775807", 15000ms},
    };
    for (const auto& c : cases) {
        ControlState state;
        state.cikl = c.cikl;
        EXPECT_EQ(CycleLength(state, 2500ms), c.length) << c.cikl;
    }
}

}  // namespace
}  // namespace otbor
