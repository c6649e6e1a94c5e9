#pragma once

#include <QList>
#include <QPointF>

#include <vector>

namespace otbor {

// A value that held from one time to another: a record's open time until the next
// record, or the take-off rate since the record before.
struct Stretch {
    double from;
    double to;
    double value;
};

// At the end of each stretch (in the order of time), the mean of the values over the
// `window` before it, each weighted by how long it held; over less at the start.
QList<QPointF> TrailingMeans(const std::vector<Stretch>& stretches, double window);

}  // namespace otbor
