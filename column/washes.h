#pragma once

#include <string_view>
#include <vector>

#include "column/congeners.h"

namespace otbor::column {

// What a wash brings of each congener, mg per litre of its absolute alcohol.
struct Wash {
    const char* name;  // as --wash takes it
    PerCongener mgPerLitre;
};

// A sugar wash, a grain wash and a fruit wash.
const std::vector<Wash>& Washes();

// Nothing when there is no wash of that name.
const Wash* FindWash(std::string_view name);

}  // namespace otbor::column
