#include "column/congeners.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "column/alcohol_strength.h"

namespace otbor::column {
namespace {

struct Volatility {
    double x;
    double relative;
};

// Chosen figures, not measured ones, with the shape the distilling literature gives the
// congeners in ethanol–water: the heads are more volatile than ethanol at every strength,
// most of all in a weak liquid; the fusel oils are more volatile than ethanol in a weak
// liquid (the wash) and far less near the azeotrope, so that they gather in the lower
// middle of the column and come over once the still is spent. Between the points the
// logarithm is interpolated.
constexpr std::array<Volatility, 2> kHeads = {{{0.0, 5.0}, {1.0, 2.0}}};
constexpr std::array<Volatility, 3> kTails = {{{0.0, 3.0}, {0.2, 1.0}, {1.0, 0.3}}};

template <std::size_t n>
double Interpolated(const std::array<Volatility, n>& points, double x) {
    x = std::clamp(x, 0.0, 1.0);
    std::size_t i = 1;
    while (i + 1 < n && points[i].x < x) ++i;
    const double share = (x - points[i - 1].x) / (points[i].x - points[i - 1].x);
    return std::exp(std::log(points[i - 1].relative) + share * (std::log(points[i].relative) - std::log(points[i - 1].relative)));
}

double EthanolLitres(double ethanolMoles) { return ethanolMoles * kEthanolGramsPerMole / kEthanolGramsPerMlAt20 / 1000; }

}  // namespace

double GramsPerMole(Congener congener) { return congener == Congener::kHeads ? 88.11 : 88.15; }

double RelativeVolatility(Congener congener, double x) {
    return congener == Congener::kHeads ? Interpolated(kHeads, x) : Interpolated(kTails, x);
}

double MgPerLitreOfAlcohol(Congener congener, double congenerMoles, double ethanolMoles) {
    if (ethanolMoles <= 0) return congenerMoles > 0 ? std::numeric_limits<double>::infinity() : 0;
    return congenerMoles * GramsPerMole(congener) * 1000 / EthanolLitres(ethanolMoles);
}

double CongenerMoles(Congener congener, double mgPerLitre, double ethanolMoles) {
    return mgPerLitre / 1000 * EthanolLitres(ethanolMoles) / GramsPerMole(congener);
}

}  // namespace otbor::column
