/*
 * Checks thinning of a chart line by columns of equal width: short input comes back unchanged, and
 * a long jagged one shrinks while its ends, order and per-column extremes stay.
 */
#include "report/point_thinning.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace otbor {
namespace {

TEST(PointThinningTest, FewPointsAreKeptAsTheyAre) {
    const QList<QPointF> points = {{0, 1}, {1, 5}, {2, 3}};
    EXPECT_EQ(ThinnedForColumns(points, 1), points);
}

TEST(PointThinningTest, EachColumnKeepsItsFirstLowestHighestAndLast) {
    QList<QPointF> points;
    for (int i = 0; i < 1000; ++i) points.append(QPointF(i, (i * 37) % 101));  // a jagged line
    points[500].setY(-50);                                                     // one deep dip
    const QList<QPointF> thinned = ThinnedForColumns(points, 10);
    // Four points a column; the eleventh is for x = 999, where 999 / 99.9 reaches 10.
    EXPECT_LE(thinned.size(), 4 * 11);
    EXPECT_EQ(thinned.front(), points.front());
    EXPECT_EQ(thinned.back(), points.back());
    // The other heights lie in 0 to 100, so this dip is the lowest point of column 5.
    EXPECT_TRUE(thinned.contains(QPointF(500, -50)));
    EXPECT_TRUE(std::is_sorted(thinned.begin(), thinned.end(),
                               [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    // Every column's extremes survive: the thinned line spans the same heights.
    for (int column = 0; column < 10; ++column) {
        double low = 1e9, high = -1e9, keptLow = 1e9, keptHigh = -1e9;
        for (const QPointF& p : points)
            if (static_cast<int>(p.x() / 99.9) == column) low = std::min(low, p.y()), high = std::max(high, p.y());
        for (const QPointF& p : thinned)
            if (static_cast<int>(p.x() / 99.9) == column) keptLow = std::min(keptLow, p.y()), keptHigh = std::max(keptHigh, p.y());
        // Exact equality holds because the extremes are points of the input, not averages.
        EXPECT_EQ(keptLow, low) << column;
        EXPECT_EQ(keptHigh, high) << column;
    }
}

}  // namespace
}  // namespace otbor
