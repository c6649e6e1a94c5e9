#include "column/composition.h"

#include <algorithm>

#include "column/alcohol_strength.h"

namespace otbor::column {

double Composition::EthanolFraction() const { return Moles() > 0 ? ethanol / Moles() : 0; }

Composition Composition::Scaled(double factor) const {
    Composition scaled{ethanol * factor, water * factor, congeners};
    for (double& moles : scaled.congeners) moles *= factor;
    return scaled;
}

Composition& Composition::operator+=(const Composition& other) {
    ethanol += other.ethanol;
    water += other.water;
    for (std::size_t i = 0; i < kCongenerCount; ++i) congeners[i] += other.congeners[i];
    return *this;
}

Composition& Composition::operator-=(const Composition& other) { return *this += other.Scaled(-1); }

double Composition::Millilitres() const { return Moles() > 0 ? MillilitresAt20(ethanol, water) : 0; }

double Composition::Strength() const { return Moles() > 0 ? StrengthByVolume(EthanolFraction()) : 0; }

double Composition::AlcoholMillilitres() const { return ethanol * kEthanolGramsPerMole / kEthanolGramsPerMlAt20; }

double Composition::MgPerLitre(Congener congener) const {
    return Moles() > 0 ? MgPerLitreOfAlcohol(congener, Of(congener), ethanol) : 0;
}

bool PurityLimits::Clean(const Composition& liquid) const {
    return liquid.Moles() > 0 && liquid.Strength() >= strength &&
           std::all_of(kCongeners.begin(), kCongeners.end(),
                       [&](Congener c) { return liquid.MgPerLitre(c) < mgPerLitre[Index(c)]; });
}

}  // namespace otbor::column
