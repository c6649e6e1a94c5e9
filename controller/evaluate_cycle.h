#pragma once

#include <filesystem>

#include "controller/control_state.h"

namespace otbor {

// Consumes the sensor file at a cycle boundary: averages its dephlegmator and packing
// readings into T(1) and T(2), keeps the last third reading in T3, deletes the file
// and returns the open time for the coming cycle in milliseconds, not rounded.
double EvaluateCycle(ControlState& state, const std::filesystem::path& sensorFile);

}  // namespace otbor
