#include "controller/commands.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

// The averages a boundary writes, and what «Запомнить» makes of them: the tenth at or
// below the average, on its decimal digits, not on the binary value nearest to them
// (78.3 is a little below 78.3 in binary).
TEST(CommandsTest, ThePackingThresholdFromAnAverageIsItsTenthsWithinTheSpinnersRange) {
    const struct {
        const char* average;
        std::optional<int> position;
    } cases[] = {
        {"78.43", 784},  {"78.46", 784}, {"78.45", 784}, {"78.55", 785}, {"78", 780},
        {"78.3", 783},   {"78.300", 783}, {"78.259", 782}, {"78.999", 789}, {"77.949", 779},
        {"15.2", 200},   {"20.04", 200}, {"103.7", 1000}, {"99.96", 999},
        {"", std::nullopt}, {"нет", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackingThresholdPositionOf(c.average), c.position) << c.average;
    }
}

}  // namespace
}  // namespace otbor
