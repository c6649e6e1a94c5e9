#include "column/packing.h"

#include <algorithm>
#include <cmath>

#include "column/named.h"

namespace otbor::column {

// HETPs of common home packings, m: stainless steel scrubbers 0.13, 6 mm ceramic Raschig
// rings 0.24, 13 mm rings 0.38, 10 mm marbles 0.33 (Home Distillation of Alcohol, T.
// Ackland: "HETP properties in Reflux Stills", homedistiller.org/theory/refluxdesign/hetp).
const std::vector<PackingType>& PackingTypes() {
    static const std::vector<PackingType> types = {
        {PackingKind::kScrubber, "scrubber", 0.13},
        {PackingKind::kRings6mm, "rings-6mm", 0.24},
        {PackingKind::kRings13mm, "rings-13mm", 0.38},
        {PackingKind::kMarbles, "marbles", 0.33},
    };
    return types;
}

const PackingType& TypeOf(PackingKind kind) {
    const std::vector<PackingType>& types = PackingTypes();
    return *std::find_if(types.begin(), types.end(), [kind](const PackingType& t) { return t.kind == kind; });
}

const PackingType* FindPacking(std::string_view name) { return FindNamed(PackingTypes(), name); }

int TheoreticalStages(const Packing& packing) {
    return std::max(1, static_cast<int>(std::lround(packing.heightMetres / TypeOf(packing.kind).hetpMetres)));
}

}  // namespace otbor::column
