#include "report/trailing_mean.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

// Each value weighs as long as it held, and only the part of a stretch inside the window.
TEST(TrailingMeanTest, WeighsEachValueByHowLongItHeldInsideTheWindow) {
    const std::vector<Stretch> stretches = {{0, 10, 100}, {10, 20, 0}, {20, 40, 50}, {40, 41, 0}};
    const QList<QPointF> means = TrailingMeans(stretches, 20);
    const QList<QPointF> expected = {{10, 100}, {20, 50}, {40, 50}, {41, 50 * 19 / 20.0}};
    ASSERT_EQ(means.size(), expected.size());
    for (qsizetype i = 0; i < means.size(); ++i) {
        EXPECT_DOUBLE_EQ(means[i].x(), expected[i].x()) << i;
        EXPECT_DOUBLE_EQ(means[i].y(), expected[i].y()) << i;
    }
    EXPECT_TRUE(TrailingMeans({}, 20).isEmpty());
}

}  // namespace
}  // namespace otbor
