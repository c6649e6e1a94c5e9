#pragma once

namespace otbor::column {

// Amounts of the four substances the model follows, mol: the ethanol–water liquid or
// vapour and the two trace congeners it carries.
struct Composition {
    double ethanol = 0;
    double water = 0;
    double heads = 0;
    double tails = 0;

    double Moles() const { return ethanol + water; }  // the congeners are traces
    double EthanolFraction() const;                   // 0 for nothing
    Composition Scaled(double factor) const;
    Composition& operator+=(const Composition& other);
    Composition& operator-=(const Composition& other);
    friend Composition operator+(Composition a, const Composition& b) { return a += b; }
    friend Composition operator-(Composition a, const Composition& b) { return a -= b; }

    // As the distiller measures it: the volume at 20 °C, ml; the strength by volume at
    // 20 °C (0 to 1); the volume of its ethanol alone, ml; each congener in mg per litre
    // of that ethanol.
    double Millilitres() const;
    double Strength() const;
    double AlcoholMillilitres() const;
    double HeadsMgPerLitre() const;
    double TailsMgPerLitre() const;
};

// What counts as clean body: at least `strength` by volume at 20 °C and each congener
// below its limit, mg per litre of alcohol. Chosen: the strength of rectified spirit,
// and congener limits of the order the standards for it set.
struct PurityLimits {
    double strength = 0.960;
    double headsMgPerLitre = 30;
    double tailsMgPerLitre = 30;

    bool Clean(const Composition& liquid) const;
};

}  // namespace otbor::column
