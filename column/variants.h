#pragma once

#include <string_view>
#include <vector>

#include "column/column_model.h"

namespace otbor::column {

// A column other than the default one, for seeing how much a result owes to the
// column: a name as --variant takes it, what it changes (in Russian, for the help), and
// the change itself, made on a setup.
struct Variant {
    const char* name;
    const char* description;
    void (*apply)(ColumnSetup& setup);
};

// default, stages-20, short-column, charge-30l, sensor-low, fruit, fusel, losses-2x,
// watts-800, watts-1500.
const std::vector<Variant>& Variants();

// Nothing when there is no variant of that name.
const Variant* FindVariant(std::string_view name);

}  // namespace otbor::column
