#pragma once

#include "column/congeners.h"

namespace otbor::column {

// Amounts of what the model follows, mol: the ethanol–water liquid or vapour and the
// trace congeners it carries.
struct Composition {
    double ethanol = 0;
    double water = 0;
    PerCongener congeners{};

    double Moles() const { return ethanol + water; }  // the congeners are traces
    double EthanolFraction() const;                   // 0 for nothing
    double& Of(Congener congener) { return congeners[Index(congener)]; }
    double Of(Congener congener) const { return congeners[Index(congener)]; }
    Composition Scaled(double factor) const;
    Composition& operator+=(const Composition& other);
    Composition& operator-=(const Composition& other);
    friend Composition operator+(Composition a, const Composition& b) { return a += b; }
    friend Composition operator-(Composition a, const Composition& b) { return a -= b; }

    // As the distiller measures it: the volume at 20 °C, ml; the strength by volume at
    // 20 °C (0 to 1); the volume of its ethanol alone, ml; a congener in mg per litre of
    // that ethanol (0 for nothing).
    double Millilitres() const;
    double Strength() const;
    double AlcoholMillilitres() const;
    double MgPerLitre(Congener congener) const;
};

// What counts as clean body: at least `strength` by volume at 20 °C and each congener
// below its limit, mg per litre of absolute alcohol. The limits of rectified spirit,
// "ethyl alcohol of agricultural origin", in Regulation (EU) 2019/787, Article 5(d):
// at least 96.0 % vol; acetaldehyde 0.5 g, ethyl acetate 1.3 g, methanol 30 g and the
// higher alcohols together 0.5 g per hectolitre of 100 % vol alcohol (here the whole
// limit of the higher alcohols falls on isoamyl alcohol, the one the model follows).
struct PurityLimits {
    double strength = 0.960;
    PerCongener mgPerLitre = {5, 13, 300, 5};

    bool Clean(const Composition& liquid) const;
};

}  // namespace otbor::column
