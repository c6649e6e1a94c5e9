#pragma once

#include <string_view>
#include <vector>

namespace otbor::column {

// The packings of home columns, each with the height of it that does a theoretical
// stage's work (its HETP).
enum class PackingKind { kScrubber, kRings6mm, kRings13mm, kMarbles };

struct PackingType {
    PackingKind kind;
    const char* name;  // as --packing takes it
    double hetpMetres;
};

const std::vector<PackingType>& PackingTypes();
const PackingType& TypeOf(PackingKind kind);

// Nothing when there is no packing of that name.
const PackingType* FindPacking(std::string_view name);

// The packed section: what it is packed with and how high.
struct Packing {
    PackingKind kind = PackingKind::kScrubber;
    double heightMetres = 1.5;
};

// Its height over its HETP, to the nearest whole stage, at least one.
int TheoreticalStages(const Packing& packing);

}  // namespace otbor::column
