#pragma once

#include <array>
#include <cstddef>

#include "column/ethanol_water.h"
#include "column/smooth_table.h"

namespace otbor::column {

// The trace congeners the model follows beside ethanol and water: two of the heads
// (acetaldehyde and ethyl acetate), methanol, which comes over through the whole run,
// and isoamyl alcohol for the fusel oils. At the levels of a wash they change neither
// the boiling points nor the flows.
enum class Congener { kAcetaldehyde, kEthylAcetate, kMethanol, kIsoamylAlcohol };
inline constexpr std::size_t kCongenerCount = 4;
inline constexpr std::array<Congener, kCongenerCount> kCongeners = {
    Congener::kAcetaldehyde, Congener::kEthylAcetate, Congener::kMethanol, Congener::kIsoamylAlcohol};

constexpr std::size_t Index(Congener congener) { return static_cast<std::size_t>(congener); }

// Amounts or figures of each congener, in the order of kCongeners.
using PerCongener = std::array<double, kCongenerCount>;

// Its name as a key of the summary's JSON ("ethyl_acetate"), and as the operator reads
// it, in Russian ("этилацетат").
const char* CongenerKey(Congener congener);
const char* CongenerName(Congener congener);

double GramsPerMole(Congener congener);

// How much more volatile the congener is than ethanol, K(congener) / K(ethanol), over a
// boiling ethanol–water liquid of ethanol mole fraction `x` at `celsius` (its bubble
// point): the congener at infinite dilution, its activity by the Wilson equation, the
// ethanol's by the equilibrium's own; worked out afresh (the constants and their
// sources are in the .cpp).
double RelativeVolatility(Congener congener, double x, double celsius);

// The same at one pressure, from a table over the liquid's whole range.
class CongenerVolatilities {
public:
    explicit CongenerVolatilities(const EthanolWater& equilibrium);
    double At(Congener congener, double x) const { return tables_[Index(congener)].At(x); }

private:
    std::array<SmoothTable, kCongenerCount> tables_;
};

// The distillers' measure of a congener: mg per litre of the ethanol it comes with, at 20 °C.
double MgPerLitreOfAlcohol(Congener congener, double congenerMoles, double ethanolMoles);

// The moles of congener that give `mgPerLitre` with `ethanolMoles`.
double CongenerMoles(Congener congener, double mgPerLitre, double ethanolMoles);

}  // namespace otbor::column
