#pragma once

#include "column/smooth_table.h"

namespace otbor::column {

// The standard atmosphere, hPa.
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

// The activity coefficients of ethanol and water in their liquid of ethanol mole
// fraction `x` at `celsius`.
struct Activity {
    double ethanol;
    double water;
};
Activity EthanolWaterActivity(double x, double celsius);

// The liquid of ethanol mole fraction `x` at its boil at `hPa`: the temperature at which
// the partial pressures, each its activity times its mole fraction times its vapour
// pressure, add up to `hPa` (the vapour taken as an ideal gas), solved afresh.
Boiling BubblePoint(double x, double hPa);

// The ethanol–water vapour–liquid equilibrium at one pressure, worked out once from the
// bubble point at every node of a dense table and read between them smoothly. The
// pressure moves every boiling point through the pure liquids' vapour pressures, with
// the activity coefficients at the temperatures they then boil at: no fixed °C per hPa.
class EthanolWater {
public:
    explicit EthanolWater(double hPa = kStandardHpa);

    double Hpa() const { return hPa_; }

    // The liquid of ethanol mole fraction `x` (0 to 1) at its boil.
    Boiling Boil(double x) const { return {celsius_.At(x), x * k_.At(x)}; }

    // K = y / x of ethanol over a liquid of `x`; at x = 0 its limit.
    double EthanolK(double x) const { return k_.At(x); }

    // The liquid in equilibrium with a vapour of ethanol mole fraction `y`, at most the
    // azeotrope's.
    double LiquidUnder(double y) const;

    // The azeotrope at this pressure: its liquid (equal to its vapour) and its boiling point.
    double AzeotropeX() const { return azeotropeX_; }
    double AzeotropeCelsius() const { return celsius_.At(azeotropeX_); }

private:
    double hPa_;
    SmoothTable celsius_;
    SmoothTable k_;
    double azeotropeX_;
    SmoothTable liquidUnder_;  // x of the vapour (azeotropeX · u²) at node u², up to the azeotrope
};

}  // namespace otbor::column
