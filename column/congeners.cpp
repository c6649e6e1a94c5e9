#include "column/congeners.h"

#include <cmath>
#include <limits>
#include <vector>

#include "column/alcohol_strength.h"

namespace otbor::column {
namespace {

constexpr double kZeroCelsius = 273.15;  // K, by the definition of the Celsius scale
// The gas constant in the calories DECHEMA's Wilson parameters are given in: CODATA 1986's
// 8.31451 J/(mol·K) over the thermochemical calorie's 4.184 J.
constexpr double kCaloriesGasConstant = 1.98721;  // cal/(mol·K)

// The liquids' molar volumes, cm³/mol, from their densities at 20 °C (CRC Handbook of
// Chemistry and Physics): water, ethanol, and each congener in kCongeners' order.
constexpr double kWaterMl = 18.05;
constexpr double kEthanolMl = 58.37;
constexpr PerCongener kCongenerMl = {56.2, 97.9, 40.5, 108.8};

// The Wilson equation's energies, cal/mol, A(ij) = λij − λii, so that
// Λij = (Vj / Vi)·exp(−A(ij) / RT): the binary parameters of the DECHEMA Vapor–Liquid
// Equilibrium Data Collection (Gmehling, Onken et al., DECHEMA Chemistry Data Series,
// Vol. I), as the ChemSep database tabulates them:
// - ethanol–water 382.30 / 955.45;
// - acetaldehyde–water −227.0345 / 1915.1080 (part 1/1a, p. 86); acetaldehyde–ethanol
//   has no published pair (they react to a hemiacetal), and its energies are taken as
//   zero: chosen;
// - ethyl acetate–water 1741.9252 / 2377.9564 (1/1a, p. 304), ethyl acetate–ethanol
//   1.9964 / 671.5589 (1/2c, p. 338);
// - methanol–water 205.30 / 482.16, methanol–ethanol −65.7022 / 143.6658;
// - water–3-methylbutan-1-ol 1299.8678 / 1955.4083 (1/1a, p. 382), ethanol–
//   3-methylbutan-1-ol 39.5288 / 163.9351 (1/2c, p. 377).
constexpr double kEthanolWater = 382.30, kWaterEthanol = 955.45;
struct WilsonPairs {
    double congenerWater, waterCongener;
    double congenerEthanol, ethanolCongener;
};
constexpr std::array<WilsonPairs, kCongenerCount> kWilson = {{
    {-227.0345, 1915.1080, 0, 0},
    {1741.9252, 2377.9564, 1.9964, 671.5589},
    {205.30, 482.16, -65.7022, 143.6658},
    {1955.4083, 1299.8678, 163.9351, 39.5288},
}};

// Antoine constants, log10(p / bar) = A − B / (T / K + C) (NIST Chemistry WebBook):
// acetaldehyde for 273–308 K (extrapolated to the column's 351–373 K), ethyl acetate for
// 260–385 K, methanol for 354–513 K; 3-methylbutan-1-ol, ln(p / kPa) = A − B / (T / K + C),
// for 355–385 K (after Rojas et al., J. Chem. Eng. Data 61, 2016).
double CongenerVapourHpa(Congener congener, double celsius) {
    const double kelvin = celsius + kZeroCelsius;
    switch (congener) {
    case Congener::kAcetaldehyde: return std::pow(10.0, 3.68639 - 822.894 / (kelvin - 69.899)) * 1000;
    case Congener::kEthylAcetate: return std::pow(10.0, 4.22809 - 1245.702 / (kelvin - 55.189)) * 1000;
    case Congener::kMethanol: return std::pow(10.0, 5.31301 - 1676.569 / (kelvin - 21.728)) * 1000;
    case Congener::kIsoamylAlcohol: return std::exp(14.822245 - 3061.36 / (kelvin - 104.37)) * 10;
    }
    return 0;
}

double Lambda(double toVolume, double fromVolume, double calories, double kelvin) {
    return toVolume / fromVolume * std::exp(-calories / (kCaloriesGasConstant * kelvin));
}

// ln γ of the congener at infinite dilution in ethanol (x) and water (1 − x):
// ln γc = 1 − ln Σj xj Λcj − Σk xk Λkc / Σj xj Λkj.
double LogActivityAtInfiniteDilution(Congener congener, double x, double kelvin) {
    const WilsonPairs& pairs = kWilson[Index(congener)];
    const double v = kCongenerMl[Index(congener)];
    const double ce = Lambda(kEthanolMl, v, pairs.congenerEthanol, kelvin);
    const double cw = Lambda(kWaterMl, v, pairs.congenerWater, kelvin);
    const double ec = Lambda(v, kEthanolMl, pairs.ethanolCongener, kelvin);
    const double wc = Lambda(v, kWaterMl, pairs.waterCongener, kelvin);
    const double ew = Lambda(kWaterMl, kEthanolMl, kEthanolWater, kelvin);
    const double we = Lambda(kEthanolMl, kWaterMl, kWaterEthanol, kelvin);
    const double w = 1 - x;
    return 1 - std::log(x * ce + w * cw) - x * ec / (x + w * ew) - w * wc / (x * we + w);
}

double EthanolLitres(double ethanolMoles) { return ethanolMoles * kEthanolGramsPerMole / kEthanolGramsPerMlAt20 / 1000; }

}  // namespace

const char* CongenerKey(Congener congener) {
    switch (congener) {
    case Congener::kAcetaldehyde: return "acetaldehyde";
    case Congener::kEthylAcetate: return "ethyl_acetate";
    case Congener::kMethanol: return "methanol";
    case Congener::kIsoamylAlcohol: return "isoamyl_alcohol";
    }
    return "";
}

const char* CongenerName(Congener congener) {
    switch (congener) {
    case Congener::kAcetaldehyde: return "ацетальдегид";
    case Congener::kEthylAcetate: return "этилацетат";
    case Congener::kMethanol: return "метанол";
    case Congener::kIsoamylAlcohol: return "изоамилол";
    }
    return "";
}

// Molar masses, g/mol (CRC Handbook).
double GramsPerMole(Congener congener) {
    switch (congener) {
    case Congener::kAcetaldehyde: return 44.053;
    case Congener::kEthylAcetate: return 88.106;
    case Congener::kMethanol: return 32.042;
    case Congener::kIsoamylAlcohol: return 88.148;
    }
    return 0;
}

double RelativeVolatility(Congener congener, double x, double celsius) {
    x = std::clamp(x, 0.0, 1.0);
    const double kelvin = celsius + kZeroCelsius;
    const double congenerPressure = std::exp(LogActivityAtInfiniteDilution(congener, x, kelvin)) *
                                    CongenerVapourHpa(congener, celsius);
    return congenerPressure / (EthanolWaterActivity(x, celsius).ethanol * EthanolVapourHpa(celsius));
}

CongenerVolatilities::CongenerVolatilities(const EthanolWater& equilibrium) {
    for (const Congener congener : kCongeners) {
        std::vector<double> values(SmoothTable::kIntervals + 1);
        for (std::size_t i = 0; i <= SmoothTable::kIntervals; ++i) {
            const double x = SmoothTable::NodeX(i);
            values[i] = RelativeVolatility(congener, x, equilibrium.Boil(x).celsius);
        }
        tables_[Index(congener)] = SmoothTable(std::move(values));
    }
}

double MgPerLitreOfAlcohol(Congener congener, double congenerMoles, double ethanolMoles) {
    if (ethanolMoles <= 0) return congenerMoles > 0 ? std::numeric_limits<double>::infinity() : 0;
    return congenerMoles * GramsPerMole(congener) * 1000 / EthanolLitres(ethanolMoles);
}

double CongenerMoles(Congener congener, double mgPerLitre, double ethanolMoles) {
    return mgPerLitre / 1000 * EthanolLitres(ethanolMoles) / GramsPerMole(congener);
}

}  // namespace otbor::column
