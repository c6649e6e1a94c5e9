#include "column/ethanol_water.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace otbor::column {
namespace {

constexpr double kZeroCelsius = 273.15;  // K, by the definition of the Celsius scale

// Antoine constants, log10(p / mmHg) = A − B / (C + t / °C) (Lange's Handbook of
// Chemistry, Dean): ethanol for −57…80 °C, water for 1…100 °C; both hold a little
// beyond, as far as the weather moves a boiling point.
struct Antoine {
    double a, b, c;
    double Hpa(double celsius) const { return std::pow(10.0, a - b / (c + celsius)) * 1013.25 / 760; }
    // d ln p / dt, 1/K
    double LogSlope(double celsius) const { return b * std::log(10.0) / ((c + celsius) * (c + celsius)); }
};
constexpr Antoine kEthanol{8.20417, 1642.89, 230.300};
constexpr Antoine kWater{8.07131, 1730.63, 233.426};

// The NRTL equation for ethanol (1) and water (2), τij = aij + bij / T, α = 0.3: the
// binary parameters of the Aspen Plus databank (APV, VLE-IG) for ETHANOL–WATER,
// a12 = −0.8009, a21 = 3.4578, b12 = 246.18 K, b21 = −586.0809 K. With the Antoine
// constants above they give the azeotrope at x = 0.8968, 78.166 °C; the published points
// they are held against are in tests/column/equilibrium_test.cpp.
constexpr double kA12 = -0.8009, kA21 = 3.4578, kB12 = 246.18, kB21 = -586.0809, kAlpha = 0.3;

// The temperature of the boil: Newton's steps on the sum of the partial pressures, with
// their slope through the vapour pressures alone (the activities change little with the
// temperature), from the water's boiling point.
Boiling Solve(double x, double hPa) {
    double celsius = 100;
    for (int step = 0; step < 100; ++step) {
        const Activity activity = EthanolWaterActivity(x, celsius);
        const double ethanol = x * activity.ethanol * kEthanol.Hpa(celsius);
        const double water = (1 - x) * activity.water * kWater.Hpa(celsius);
        const double sum = ethanol + water;
        const double slope = ethanol * kEthanol.LogSlope(celsius) + water * kWater.LogSlope(celsius);
        const double change = (hPa - sum) / slope;
        celsius += change;
        if (std::abs(change) < 1e-10) return {celsius, ethanol / sum};
    }
    const Activity activity = EthanolWaterActivity(x, celsius);
    const double ethanol = x * activity.ethanol * kEthanol.Hpa(celsius);
    return {celsius, ethanol / (ethanol + (1 - x) * activity.water * kWater.Hpa(celsius))};
}

// Where K = 1 between the weak and the strong end of the table: halving on its sign.
double AzeotropeOf(const SmoothTable& k) {
    double low = 0.5, high = 0.999;
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (k.At(middle) > 1 ? low : high) = middle;
    }
    return (low + high) / 2;
}

}  // namespace

double EthanolVapourHpa(double celsius) { return kEthanol.Hpa(celsius); }
double WaterVapourHpa(double celsius) { return kWater.Hpa(celsius); }

Activity EthanolWaterActivity(double x, double celsius) {
    const double kelvin = celsius + kZeroCelsius;
    const double x1 = x, x2 = 1 - x;
    const double t12 = kA12 + kB12 / kelvin, t21 = kA21 + kB21 / kelvin;
    const double g12 = std::exp(-kAlpha * t12), g21 = std::exp(-kAlpha * t21);
    const double d1 = x1 + x2 * g21, d2 = x2 + x1 * g12;
    const double ln1 = x2 * x2 * (t21 * (g21 / d1) * (g21 / d1) + t12 * g12 / (d2 * d2));
    const double ln2 = x1 * x1 * (t12 * (g12 / d2) * (g12 / d2) + t21 * g21 / (d1 * d1));
    return {std::exp(ln1), std::exp(ln2)};
}

Boiling BubblePoint(double x, double hPa) { return Solve(std::clamp(x, 0.0, 1.0), hPa); }

EthanolWater::EthanolWater(double hPa) : hPa_(hPa) {
    std::vector<double> celsius(SmoothTable::kIntervals + 1), k(SmoothTable::kIntervals + 1);
    for (std::size_t i = 0; i <= SmoothTable::kIntervals; ++i) {
        const double x = SmoothTable::NodeX(i);
        const Boiling boil = Solve(x, hPa);
        celsius[i] = boil.celsius;
        // At x = 0 the limit of y / x: the ethanol's activity at infinite dilution.
        k[i] = x > 0 ? boil.vapourEthanol / x
                     : EthanolWaterActivity(0, boil.celsius).ethanol * kEthanol.Hpa(boil.celsius) / hPa;
    }
    celsius_ = SmoothTable(std::move(celsius));
    k_ = SmoothTable(std::move(k));
    azeotropeX_ = AzeotropeOf(k_);

    // The vapour rises with the liquid up to the azeotrope, so halving finds the liquid
    // under each node's vapour.
    std::vector<double> liquid(SmoothTable::kIntervals + 1);
    for (std::size_t i = 0; i <= SmoothTable::kIntervals; ++i) {
        const double y = azeotropeX_ * SmoothTable::NodeX(i);
        double low = 0, high = azeotropeX_;
        for (int step = 0; step < 60; ++step) {
            const double middle = (low + high) / 2;
            (Boil(middle).vapourEthanol < y ? low : high) = middle;
        }
        liquid[i] = (low + high) / 2;
    }
    liquidUnder_ = SmoothTable(std::move(liquid));
}

double EthanolWater::LiquidUnder(double y) const {
    return std::clamp(liquidUnder_.At(std::clamp(y, 0.0, azeotropeX_) / azeotropeX_), 0.0, azeotropeX_);
}

}  // namespace otbor::column
