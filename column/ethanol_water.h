#pragma once

#include <array>

namespace otbor::column {

// The standard atmosphere, hPa: the pressure of the equilibrium table below.
inline constexpr double kStandardHpa = 1013.25;

// A boiling ethanol–water liquid: its temperature and the ethanol mole fraction of the
// vapour over it.
struct Boiling {
    double celsius;
    double vapourEthanol;
};

// The vapour pressure of the pure liquids, hPa.
double EthanolVapourHpa(double celsius);
double WaterVapourHpa(double celsius);

// The ethanol–water vapour–liquid equilibrium at one pressure. The measured table is at
// the standard atmosphere; at another pressure every point moves with the pure liquids'
// vapour pressures (the activity coefficients kept as the table gives them), so the
// boiling points move as the Antoine constants say, not by a fixed slope.
class EthanolWater {
public:
    explicit EthanolWater(double hPa = kStandardHpa);

    double Hpa() const { return hPa_; }

    // The liquid of ethanol mole fraction `x` (0 to 1) at its boil.
    Boiling Boil(double x) const;

    // K = y / x of ethanol over a liquid of `x`; at x = 0 its limit.
    double EthanolK(double x) const;

    // The liquid in equilibrium with a vapour of ethanol mole fraction `y`, at most the
    // azeotrope's.
    double LiquidUnder(double y) const;

    // The azeotrope's liquid (equal to its vapour), as the table gives it.
    static double AzeotropeX();

    static constexpr std::size_t kPoints = 17;

private:
    double hPa_;
    std::array<Boiling, kPoints> points_;  // at hPa_, one per row of the table
};

}  // namespace otbor::column
