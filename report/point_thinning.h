#pragma once

#include <QList>
#include <QPointF>

namespace otbor {

// Points enough to draw a line that looks the same on a chart `columns` wide: of the
// points that fall into each column the first, the lowest, the highest and the last,
// in their order. A week of records then draws as fast as an hour. `points` must be
// in the order of x; fewer than four per column are kept as they are.
QList<QPointF> ThinnedForColumns(const QList<QPointF>& points, int columns);

}  // namespace otbor
