#include "report/trailing_mean.h"

#include <algorithm>

namespace otbor {

QList<QPointF> TrailingMeans(const std::vector<Stretch>& stretches, double window) {
    // The integral of the values up to each stretch's end, and the time they covered.
    std::vector<double> integral(stretches.size() + 1, 0);
    std::vector<double> covered(stretches.size() + 1, 0);
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const Stretch& s = stretches[i];
        integral[i + 1] = integral[i] + s.value * (s.to - s.from);
        covered[i + 1] = covered[i] + (s.to - s.from);
    }
    QList<QPointF> means;
    means.reserve(static_cast<qsizetype>(stretches.size()));
    std::size_t first = 0;  // the first stretch that ends inside the window
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const double end = stretches[i].to;
        const double start = end - window;
        while (stretches[first].to <= start) ++first;
        // The part of the first stretch before the window is left out.
        const Stretch& cut = stretches[first];
        const double outside = std::max(0.0, start - cut.from);
        const double sum = integral[i + 1] - integral[first] - cut.value * outside;
        const double time = covered[i + 1] - covered[first] - outside;
        if (time > 0) means.append(QPointF(end, sum / time));
    }
    return means;
}

}  // namespace otbor
