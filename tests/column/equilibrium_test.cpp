// The column's equilibrium against published measurements and against its sources:
// ethanol–water at the standard atmosphere, and each congener's volatility.

#include <gtest/gtest.h>

#include <cmath>

#include "column/congeners.h"
#include "column/ethanol_water.h"

namespace otbor::column {
namespace {

struct Published {
    double x, y, celsius;  // liquid and vapour ethanol mole fractions, boiling point
    double yWithin, celsiusWithin;
};

// Ethanol–water at 101.3 kPa measured by Kamihama, Matsuda, Kurihara, Tochigi and Oba (J.
// Chem. Eng. Data 57, 2012, 339–344), x and y to 0.001 and T to 0.01 K, and the ends at
// the pure liquids' normal boiling points (CRC Handbook). Below x = 0.2 the published
// sets differ among themselves by more than 0.01 in y (Perry's table, from Carey and Lewis,
// gives y = 0.389 at x = 0.072 where these give 0.418 at 0.079), and there the model is
// held only within that spread.
constexpr double kSpreadY = 0.012, kSpreadCelsius = 0.35;
constexpr Published kPublished[] = {
    {0.000, 0.000, 100.00, 0.005, 0.1},
    {0.018, 0.180, 95.03, kSpreadY, kSpreadCelsius},
    {0.079, 0.418, 87.35, kSpreadY, kSpreadCelsius},
    {0.090, 0.441, 86.55, kSpreadY, kSpreadCelsius},
    {0.147, 0.510, 84.12, kSpreadY, kSpreadCelsius},
    {0.244, 0.567, 82.23, 0.005, 0.1},
    {0.311, 0.589, 81.40, 0.005, 0.1},
    {0.353, 0.604, 80.96, 0.005, 0.1},
    {0.425, 0.627, 80.30, 0.005, 0.1},
    {0.488, 0.652, 79.81, 0.005, 0.1},
    {0.570, 0.688, 79.24, 0.005, 0.1},
    {0.616, 0.713, 78.96, 0.005, 0.1},
    {0.670, 0.736, 78.67, 0.005, 0.1},
    {0.711, 0.760, 78.49, 0.005, 0.1},
    {0.802, 0.819, 78.22, 0.005, 0.1},
    {0.835, 0.844, 78.15, 0.005, 0.1},
    {0.869, 0.873, 78.12, 0.005, 0.1},
    {0.901, 0.900, 78.11, 0.005, 0.1},
    {0.914, 0.912, 78.11, 0.005, 0.1},
    {0.922, 0.920, 78.12, 0.005, 0.1},
    {0.940, 0.937, 78.14, 0.005, 0.1},
    {0.972, 0.969, 78.20, 0.005, 0.1},
    {1.000, 1.000, 78.29, 0.005, 0.1},
};
constexpr double kMeasuredHpa = 1013;

TEST(EquilibriumTest, EthanolWaterMatchesThePublishedPointsAndAzeotrope) {
    const EthanolWater equilibrium(kMeasuredHpa);
    int withinTheTightBand = 0;
    for (const Published& point : kPublished) {
        SCOPED_TRACE(point.x);
        const Boiling boil = equilibrium.Boil(point.x);
        EXPECT_NEAR(boil.vapourEthanol, point.y, point.yWithin);
        EXPECT_NEAR(boil.celsius, point.celsius, point.celsiusWithin);
        withinTheTightBand += std::abs(boil.vapourEthanol - point.y) <= 0.005 && std::abs(boil.celsius - point.celsius) <= 0.1;
    }
    EXPECT_GE(withinTheTightBand, 10);
    // The azeotrope at 760 mm Hg: 95.6 % ethanol by mass, x = 0.8952, boiling at 78.17 °C
    // (Evans, J. Ind. Eng. Chem. 8, 1916).
    const EthanolWater standard;
    EXPECT_NEAR(standard.AzeotropeX(), 0.8952, 0.002);
    EXPECT_NEAR(standard.AzeotropeCelsius(), 78.17, 0.05);
    EXPECT_NEAR(standard.Boil(standard.AzeotropeX()).vapourEthanol, standard.AzeotropeX(), 1e-6);
}

// Between x = 0.70 and the azeotrope the vapour's excess over the liquid shrinks along a
// curve, not in straight pieces: over every step of 0.005 the middle lies off the chord,
// and the boiling point falls all the way.
TEST(EquilibriumTest, NearTheAzeotropeTheEquilibriumIsSmooth) {
    const EthanolWater equilibrium;
    const double top = equilibrium.AzeotropeX();
    for (double x = 0.70; x + 0.005 <= top; x += 0.005) {
        SCOPED_TRACE(x);
        const double a = equilibrium.Boil(x).vapourEthanol, b = equilibrium.Boil(x + 0.005).vapourEthanol;
        const double middle = equilibrium.Boil(x + 0.0025).vapourEthanol;
        EXPECT_GT(std::abs(middle - (a + b) / 2), 1e-7);
        EXPECT_LT(equilibrium.Boil(x + 0.005).celsius, equilibrium.Boil(x).celsius);
        // The table reads what the bubble point itself gives.
        EXPECT_NEAR(equilibrium.Boil(x + 0.0025).vapourEthanol, BubblePoint(x + 0.0025, kStandardHpa).vapourEthanol, 1e-5);
        EXPECT_NEAR(equilibrium.LiquidUnder(middle), x + 0.0025, 1e-4);
    }
}

struct Volatility {
    Congener congener;
    double x;
    double relative;
};

// K(congener) / K(ethanol) at x = 0.033, 0.171 and 0.881 (10, 40 and 96 % by volume),
// each at its bubble point, as the congener's published parameters give it: the Wilson
// equation at infinite dilution with the DECHEMA binary parameters and the vapour
// pressures of the NIST Chemistry WebBook, the ethanol's activity by the equilibrium's
// NRTL, worked out apart from the model.
constexpr Volatility kFromTheSources[] = {
    {Congener::kAcetaldehyde, 0.033, 4.1007},   {Congener::kAcetaldehyde, 0.171, 5.3131},
    {Congener::kAcetaldehyde, 0.881, 6.0746},   {Congener::kEthylAcetate, 0.033, 11.4702},
    {Congener::kEthylAcetate, 0.171, 5.7617},   {Congener::kEthylAcetate, 0.881, 2.7902},
    {Congener::kMethanol, 0.033, 0.7348},       {Congener::kMethanol, 0.171, 0.9176},
    {Congener::kMethanol, 0.881, 1.5442},       {Congener::kIsoamylAlcohol, 0.033, 0.8626},
    {Congener::kIsoamylAlcohol, 0.171, 0.2733}, {Congener::kIsoamylAlcohol, 0.881, 0.1267},
};

TEST(EquilibriumTest, EachCongenersVolatilityIsItsSourcesAtThreeStrengths) {
    const EthanolWater equilibrium;
    const CongenerVolatilities volatilities(equilibrium);
    for (const Volatility& expected : kFromTheSources) {
        SCOPED_TRACE(std::string(CongenerKey(expected.congener)) + " at x = " + std::to_string(expected.x));
        const double celsius = BubblePoint(expected.x, kStandardHpa).celsius;
        EXPECT_NEAR(RelativeVolatility(expected.congener, expected.x, celsius), expected.relative, 0.005 * expected.relative);
        EXPECT_NEAR(volatilities.At(expected.congener, expected.x), expected.relative, 0.005 * expected.relative);
    }
}

// The shapes the distilling literature gives them: the heads more volatile than ethanol
// at every strength; methanol less in a weak liquid and more in a strong one; the fusel
// oil more in the wash and far less near the azeotrope.
TEST(EquilibriumTest, TheCongenersBehaveAsTheLiteratureSays) {
    const EthanolWater equilibrium;
    const CongenerVolatilities volatilities(equilibrium);
    for (double x = 0; x <= 1; x += 0.01) {
        SCOPED_TRACE(x);
        EXPECT_GT(volatilities.At(Congener::kAcetaldehyde, x), 1.5);
        EXPECT_GT(volatilities.At(Congener::kEthylAcetate, x), 1.5);
    }
    EXPECT_LT(volatilities.At(Congener::kMethanol, 0.02), 0.8);
    EXPECT_GT(volatilities.At(Congener::kMethanol, 0.85), 1.3);
    EXPECT_GT(volatilities.At(Congener::kIsoamylAlcohol, 0.005), 1.5);
    EXPECT_LT(volatilities.At(Congener::kIsoamylAlcohol, 0.85), 0.5);
}

}  // namespace
}  // namespace otbor::column
