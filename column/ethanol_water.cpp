#include "column/ethanol_water.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace otbor::column {
namespace {

struct Point {
    double alcoholByVolume;
    double celsius;
};

// The distillers' table of the boiling point of a wash against its strength at 760 mmHg
// (rounded from the ethanol–water vapour–liquid equilibrium data in Perry's Chemical
// Engineers' Handbook); good to about half a degree, which is all the model needs.
constexpr std::array<Point, 15> kBoilingPoints = {{
    {0.00, 100.0},
    {0.05, 95.9},
    {0.10, 92.6},
    {0.15, 90.0},
    {0.20, 88.3},
    {0.25, 86.8},
    {0.30, 85.7},
    {0.35, 84.9},
    {0.40, 84.1},
    {0.50, 82.8},
    {0.60, 81.5},
    {0.70, 80.4},
    {0.80, 79.5},
    {0.90, 78.6},
    {0.96, kAzeotropeCelsius},
}};

}  // namespace

double BoilingPoint(double alcoholByVolume) {
    const double x = std::clamp(alcoholByVolume, kBoilingPoints.front().alcoholByVolume,
                                kBoilingPoints.back().alcoholByVolume);
    const auto above = std::find_if(kBoilingPoints.begin() + 1, kBoilingPoints.end(),
                                    [x](const Point& point) { return point.alcoholByVolume >= x; });
    const Point& low = *std::prev(above);
    const Point& high = *above;
    const double share = (x - low.alcoholByVolume) / (high.alcoholByVolume - low.alcoholByVolume);
    return low.celsius + share * (high.celsius - low.celsius);
}

}  // namespace otbor::column
