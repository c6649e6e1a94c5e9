#pragma once

namespace otbor::column {

// The two trace congeners the model follows beside ethanol and water, each standing
// for its group: the heads (acetaldehyde, ethyl acetate, methanol), counted as ethyl
// acetate, and the tails (the fusel oils), counted as isoamyl alcohol. At the levels of
// a wash they change neither the boiling points nor the flows.
enum class Congener { kHeads, kTails };

// Molar masses, g/mol: ethyl acetate and isoamyl alcohol.
double GramsPerMole(Congener congener);

// How much more volatile the congener is than ethanol, K(congener) / K(ethanol), over a
// liquid of ethanol mole fraction `x`.
double RelativeVolatility(Congener congener, double x);

// The distillers' measure of a congener: mg per litre of the ethanol it comes with, at 20 °C.
double MgPerLitreOfAlcohol(Congener congener, double congenerMoles, double ethanolMoles);

// The moles of congener that give `mgPerLitre` with `ethanolMoles`.
double CongenerMoles(Congener congener, double mgPerLitre, double ethanolMoles);

}  // namespace otbor::column
