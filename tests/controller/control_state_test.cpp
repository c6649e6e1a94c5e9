#include "controller/control_state.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

TEST(ControlStateTest, InitialTextsFollowTheInitialPositions) {
    const ControlState state;
    for (int i = 0; i < kSpinnerCount; ++i) {
        EXPECT_EQ(state.V[i], kSpinners[i].initial);
        EXPECT_EQ(state.T2[i], SetpointText(i, state.V[i])) << "T2(" << i << ")";
    }
}

TEST(ControlStateTest, SetpointRule) {
    const struct {
        int index;
        int position;
        const char* text;
    } cases[] = {
        {1, 780, "78"}, {1, 785, "78.5"}, {3, 3, "0.3"},     {0, 50, "5"},    {2, 1000, "100"},
        {1, 781, "78.1"}, {4, 500, "500"}, {4, 20000, "20000"}, {4, 0, "0"}, {0, 200, "20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SetpointText(c.index, c.position), c.text) << "V(" << c.index << ") = " << c.position;
    }
}

TEST(ControlStateTest, MoveSpinnerRunsTheRuleOnlyOnARealChange) {
    ControlState state;
    state.T2[1] = "changed elsewhere";
    EXPECT_FALSE(MoveSpinner(state, 1, 780));
    EXPECT_EQ(state.T2[1], "changed elsewhere");

    EXPECT_TRUE(MoveSpinner(state, 1, 785));
    EXPECT_EQ(state.V[1], 785);
    EXPECT_EQ(state.T2[1], "78.5");
}

TEST(ControlStateTest, SpinnerRanges) {
    EXPECT_TRUE(InSpinnerRange(3, 1));
    EXPECT_TRUE(InSpinnerRange(3, 5));
    EXPECT_FALSE(InSpinnerRange(3, 9));
    EXPECT_FALSE(InSpinnerRange(3, 0));
    EXPECT_TRUE(InSpinnerRange(4, 20000));
    EXPECT_FALSE(InSpinnerRange(4, -10));
    EXPECT_FALSE(InSpinnerRange(0, 40));
}

}  // namespace
}  // namespace otbor
