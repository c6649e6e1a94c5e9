#pragma once

namespace otbor::column {

// Molar masses, g/mol, from the IUPAC standard atomic weights (C 12.011, H 1.008, O 15.999).
inline constexpr double kEthanolGramsPerMole = 46.07;
inline constexpr double kWaterGramsPerMole = 18.015;

// Pure ethanol's density at 20 °C, g/ml (the international alcoholometric tables, OIML R 22).
inline constexpr double kEthanolGramsPerMlAt20 = 0.78924;

// An ethanol–water liquid as the distiller measures it: its volume at 20 °C, ml, and its
// strength, the share of that volume that is ethanol (0 to 1).
double MillilitresAt20(double ethanolMoles, double waterMoles);
double StrengthByVolume(double ethanolMoleFraction);

// The ethanol mole fraction of a liquid of `strengthByVolume` (0 to 1).
double EthanolMoleFraction(double strengthByVolume);

}  // namespace otbor::column
