#include "report/point_thinning.h"

#include <algorithm>
#include <cmath>

namespace otbor {

QList<QPointF> ThinnedForColumns(const QList<QPointF>& points, int columns) {
    if (points.size() <= 4 * static_cast<qsizetype>(columns)) return points;
    const double from = points.front().x();
    const double width = (points.back().x() - from) / columns;
    if (!(width > 0)) return points;

    QList<QPointF> kept;
    kept.reserve(4 * columns + 4);
    for (qsizetype first = 0; first < points.size();) {
        const double column = std::floor((points[first].x() - from) / width);
        qsizetype last = first, lowest = first, highest = first;
        while (last + 1 < points.size() && std::floor((points[last + 1].x() - from) / width) == column) {
            ++last;
            if (points[last].y() < points[lowest].y()) lowest = last;
            if (points[last].y() > points[highest].y()) highest = last;
        }
        qsizetype chosen[] = {first, lowest, highest, last};
        std::sort(std::begin(chosen), std::end(chosen));
        for (qsizetype i = 0; i < 4; ++i) {
            if (i == 0 || chosen[i] != chosen[i - 1]) kept.append(points[chosen[i]]);
        }
        first = last + 1;
    }
    return kept;
}

}  // namespace otbor
