#include "column/alcohol_strength.h"

#include <algorithm>
#include <array>

namespace otbor::column {
namespace {

struct Density {
    double ethanolByMass;
    double gramsPerMl;
};

// Ethanol–water at 20 °C (CRC Handbook of Chemistry and Physics, concentrative
// properties of aqueous solutions: ethanol). Between the rows the model interpolates:
// at 96 % by volume it is within 0.05 % of the alcoholometric tables.
constexpr std::array<Density, 21> kDensities = {{
    {0.00, 0.9982}, {0.05, 0.9894}, {0.10, 0.9819}, {0.15, 0.9752}, {0.20, 0.9686}, {0.25, 0.9617},
    {0.30, 0.9538}, {0.35, 0.9449}, {0.40, 0.9352}, {0.45, 0.9247}, {0.50, 0.9138}, {0.55, 0.9026},
    {0.60, 0.8911}, {0.65, 0.8795}, {0.70, 0.8677}, {0.75, 0.8556}, {0.80, 0.8434}, {0.85, 0.8310},
    {0.90, 0.8180}, {0.95, 0.8042}, {1.00, 0.7893},
}};

double GramsPerMl(double ethanolByMass) {
    const double w = std::clamp(ethanolByMass, 0.0, 1.0);
    const auto above = std::find_if(kDensities.begin() + 1, kDensities.end() - 1,
                                    [w](const Density& row) { return row.ethanolByMass >= w; });
    const Density& low = *(above - 1);
    const double share = (w - low.ethanolByMass) / (above->ethanolByMass - low.ethanolByMass);
    return low.gramsPerMl + share * (above->gramsPerMl - low.gramsPerMl);
}

double EthanolByMass(double ethanolGrams, double waterGrams) {
    const double grams = ethanolGrams + waterGrams;
    return grams > 0 ? ethanolGrams / grams : 0;
}

}  // namespace

double MillilitresAt20(double ethanolMoles, double waterMoles) {
    const double ethanol = ethanolMoles * kEthanolGramsPerMole;
    const double water = waterMoles * kWaterGramsPerMole;
    return (ethanol + water) / GramsPerMl(EthanolByMass(ethanol, water));
}

double StrengthByVolume(double ethanolMoleFraction) {
    const double x = std::clamp(ethanolMoleFraction, 0.0, 1.0);
    const double w = EthanolByMass(x * kEthanolGramsPerMole, (1 - x) * kWaterGramsPerMole);
    return w * GramsPerMl(w) / kEthanolGramsPerMlAt20;
}

// The strength grows with the mole fraction, so halving finds it.
double EthanolMoleFraction(double strengthByVolume) {
    double low = 0, high = 1;
    for (int i = 0; i < 50; ++i) {
        const double middle = (low + high) / 2;
        (StrengthByVolume(middle) < strengthByVolume ? low : high) = middle;
    }
    return (low + high) / 2;
}

}  // namespace otbor::column
