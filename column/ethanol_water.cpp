#include "column/ethanol_water.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace otbor::column {
namespace {

struct Measured {
    double x;  // ethanol mole fraction of the liquid
    double y;  // of the vapour over it
    double celsius;
};

// Ethanol–water at 101.3 kPa, mole fractions (Perry's Chemical Engineers' Handbook, the
// ethanol–water vapour–liquid equilibrium table; the azeotrope at x = y = 0.8943,
// 78.15 °C), closed by pure ethanol at its normal boiling point, 78.29 °C (CRC Handbook
// of Chemistry and Physics).
constexpr std::array<Measured, EthanolWater::kPoints> kTable = {{
    {0.0000, 0.0000, 100.0},
    {0.0190, 0.1700, 95.5},
    {0.0721, 0.3891, 89.0},
    {0.0966, 0.4375, 86.7},
    {0.1238, 0.4704, 85.3},
    {0.1661, 0.5089, 84.1},
    {0.2337, 0.5445, 82.7},
    {0.2608, 0.5580, 82.3},
    {0.3273, 0.5826, 81.5},
    {0.3965, 0.6122, 80.7},
    {0.5079, 0.6564, 79.8},
    {0.5198, 0.6599, 79.7},
    {0.5732, 0.6841, 79.3},
    {0.6763, 0.7385, 78.74},
    {0.7472, 0.7815, 78.41},
    {0.8943, 0.8943, 78.15},
    {1.0000, 1.0000, 78.29},
}};
constexpr std::size_t kAzeotropeRow = 15;

// Antoine constants, log10(p / mmHg) = A − B / (C + t / °C) (Lange's Handbook of
// Chemistry, Dean): ethanol for −57…80 °C, water for 1…100 °C; both hold a little
// beyond, as far as the weather moves a boiling point.
constexpr double kHpaPerMmHg = 1013.25 / 760;
double Antoine(double a, double b, double c, double celsius) {
    return std::pow(10.0, a - b / (c + celsius)) * kHpaPerMmHg;
}

// The temperature at which the table's row boils at `hPa`: each liquid's partial
// pressure grows from the table's as its vapour pressure does, and the two add up to
// the pressure. The sum grows with the temperature, so halving finds it.
Boiling Shifted(const Measured& row, double hPa) {
    const double ethanolAtTable = EthanolVapourHpa(row.celsius);
    const double waterAtTable = WaterVapourHpa(row.celsius);
    const auto partial = [&](double celsius) {
        const double ethanol = kStandardHpa * row.y * EthanolVapourHpa(celsius) / ethanolAtTable;
        const double water = kStandardHpa * (1 - row.y) * WaterVapourHpa(celsius) / waterAtTable;
        return std::pair{ethanol, water};
    };
    double low = row.celsius - 40, high = row.celsius + 40;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        const auto [ethanol, water] = partial(middle);
        (ethanol + water < hPa ? low : high) = middle;
    }
    const double celsius = (low + high) / 2;
    const auto [ethanol, water] = partial(celsius);
    return {celsius, ethanol / (ethanol + water)};
}

double Between(double from, double to, double share) { return from + share * (to - from); }

}  // namespace

double EthanolVapourHpa(double celsius) { return Antoine(8.20417, 1642.89, 230.300, celsius); }
double WaterVapourHpa(double celsius) { return Antoine(8.07131, 1730.63, 233.426, celsius); }

EthanolWater::EthanolWater(double hPa) : hPa_(hPa) {
    for (std::size_t i = 0; i < kPoints; ++i) points_[i] = Shifted(kTable[i], hPa);
}

double EthanolWater::AzeotropeX() { return kTable[kAzeotropeRow].x; }

Boiling EthanolWater::Boil(double x) const {
    x = std::clamp(x, 0.0, 1.0);
    const auto above = std::find_if(kTable.begin() + 1, kTable.end() - 1, [x](const Measured& row) { return row.x >= x; });
    const std::size_t i = static_cast<std::size_t>(std::distance(kTable.begin(), above));
    const double share = (x - kTable[i - 1].x) / (kTable[i].x - kTable[i - 1].x);
    return {Between(points_[i - 1].celsius, points_[i].celsius, share),
            Between(points_[i - 1].vapourEthanol, points_[i].vapourEthanol, share)};
}

double EthanolWater::EthanolK(double x) const {
    if (x < 1e-9) return points_[1].vapourEthanol / kTable[1].x;
    return Boil(x).vapourEthanol / x;
}

double EthanolWater::LiquidUnder(double y) const {
    y = std::clamp(y, 0.0, points_[kAzeotropeRow].vapourEthanol);
    std::size_t i = 1;
    while (i < kAzeotropeRow && points_[i].vapourEthanol < y) ++i;
    const double share = (y - points_[i - 1].vapourEthanol) / (points_[i].vapourEthanol - points_[i - 1].vapourEthanol);
    return Between(kTable[i - 1].x, kTable[i].x, share);
}

}  // namespace otbor::column
