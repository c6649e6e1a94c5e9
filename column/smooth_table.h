#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace otbor::column {

// A smooth function of a liquid's ethanol mole fraction x (0 to 1), kept at nodes and
// read between them by a cubic (Catmull–Rom) through the four nearest: no straight
// segments, and a fraction of a microsecond a reading where the function itself takes
// a solved bubble point. The nodes lie evenly in √x, densest near x = 0, where the
// equilibrium bends most.
class SmoothTable {
public:
    static constexpr std::size_t kIntervals = 400;

    // The node x of index i.
    static double NodeX(std::size_t i) {
        const double s = static_cast<double>(i) / kIntervals;
        return s * s;
    }

    // `values` holds one value per node, kIntervals + 1 of them.
    explicit SmoothTable(std::vector<double> values = std::vector<double>(kIntervals + 1)) : values_(std::move(values)) {}

    double At(double x) const {
        const double s = std::sqrt(std::clamp(x, 0.0, 1.0)) * kIntervals;
        const std::size_t i = std::min(static_cast<std::size_t>(s), kIntervals - 1);
        const double t = s - static_cast<double>(i);
        const double p1 = values_[i], p2 = values_[i + 1];
        // Beyond the ends the neighbours are extrapolated straight.
        const double p0 = i > 0 ? values_[i - 1] : 2 * p1 - p2;
        const double p3 = i + 2 <= kIntervals ? values_[i + 2] : 2 * p2 - p1;
        return p1 + 0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
    }

    double Node(std::size_t i) const { return values_[i]; }

private:
    std::vector<double> values_;
};

}  // namespace otbor::column
