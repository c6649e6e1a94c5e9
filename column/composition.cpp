#include "column/composition.h"

#include "column/alcohol_strength.h"
#include "column/congeners.h"

namespace otbor::column {

double Composition::EthanolFraction() const { return Moles() > 0 ? ethanol / Moles() : 0; }

Composition Composition::Scaled(double factor) const {
    return {ethanol * factor, water * factor, heads * factor, tails * factor};
}

Composition& Composition::operator+=(const Composition& other) {
    ethanol += other.ethanol;
    water += other.water;
    heads += other.heads;
    tails += other.tails;
    return *this;
}

Composition& Composition::operator-=(const Composition& other) { return *this += other.Scaled(-1); }

double Composition::Millilitres() const { return Moles() > 0 ? MillilitresAt20(ethanol, water) : 0; }

double Composition::Strength() const { return Moles() > 0 ? StrengthByVolume(EthanolFraction()) : 0; }

double Composition::AlcoholMillilitres() const { return ethanol * kEthanolGramsPerMole / kEthanolGramsPerMlAt20; }

double Composition::HeadsMgPerLitre() const { return MgPerLitreOfAlcohol(Congener::kHeads, heads, ethanol); }

double Composition::TailsMgPerLitre() const { return MgPerLitreOfAlcohol(Congener::kTails, tails, ethanol); }

bool PurityLimits::Clean(const Composition& liquid) const {
    return liquid.Moles() > 0 && liquid.Strength() >= strength && liquid.HeadsMgPerLitre() < headsMgPerLitre &&
           liquid.TailsMgPerLitre() < tailsMgPerLitre;
}

}  // namespace otbor::column
