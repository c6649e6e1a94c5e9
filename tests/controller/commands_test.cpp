#include "controller/commands.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

// The averages a boundary writes, and what «Запомнить» makes of them: the decimal
// digits decide a half, not the binary value nearest to them.
TEST(CommandsTest, ThePackingThresholdFromAnAverageIsItsTenthsWithinTheSpinnersRange) {
    const struct {
        const char* average;
        std::optional<int> position;
    } cases[] = {
        {"78.43", 784},  {"78.46", 785}, {"78.45", 784}, {"78.55", 786}, {"78", 780},
        {"77.949", 779}, {"15.2", 200},  {"20.04", 200}, {"103.7", 1000}, {"99.96", 1000},
        {"", std::nullopt}, {"нет", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackingThresholdPositionOf(c.average), c.position) << c.average;
    }
}

}  // namespace
}  // namespace otbor
