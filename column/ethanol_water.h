#pragma once

namespace otbor::column {

// The boiling point at 760 mmHg of an ethanol–water mixture of `alcoholByVolume`
// (0 to 1), °C: 100 for water, 84 or so for a 40 % charge, 78.15 for the azeotrope.
double BoilingPoint(double alcoholByVolume);

// The ethanol–water azeotrope's boiling point at 760 mmHg, °C (CRC Handbook of
// Chemistry and Physics, azeotropic data: 78.15 °C at 95.6 % ethanol by mass).
inline constexpr double kAzeotropeCelsius = 78.15;

}  // namespace otbor::column
