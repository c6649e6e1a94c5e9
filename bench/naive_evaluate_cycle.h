#pragma once

#include <filesystem>

#include "controller/control_state.h"

namespace otbor {

// The cycle evaluation written the obvious way, as the yardstick for EvaluateCycle on
// the benchmark's files (lines ending in CR LF): whole lines through std::getline, each
// field cut out with substr and read with std::stod, the sums carried as number text.
double NaiveEvaluateCycle(ControlState& state, const std::filesystem::path& sensorFile);

}  // namespace otbor
