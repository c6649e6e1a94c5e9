#pragma once

#include <filesystem>

#include "controller/control_state.h"

namespace otbor {

// Consumes the sensor file at a cycle boundary: averages its dephlegmator and packing
// readings into T(1) and T(2), keeps the last third reading in T3, deletes the file
// and returns the open time for the coming cycle in milliseconds, not rounded.
//
// Whenever the cycle cannot judge the column (no file, a file that could not be read
// to its end, or no valid reading of a channel) the open time is 0: the valve stays
// closed and the column runs on full reflux. A channel without a valid reading shows
// "0"; T3 changes only when a line was read. A file that could not be read to its end
// is kept, so that no reading is lost.
double EvaluateCycle(ControlState& state, const std::filesystem::path& sensorFile);

// The open-time law on the averages T(1), T(2) and the setpoints T2(1)..T2(3):
// always a finite number of milliseconds, not rounded.
double OpenTime(const ControlState& state);

}  // namespace otbor
