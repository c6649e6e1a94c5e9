#pragma once

#include <filesystem>
#include <optional>

#include "controller/control_state.h"
#include "controller/sensor_file_reader.h"
#include "controller/sensor_report.h"

namespace otbor {

// Readings at or below this are a sensor that is missing or not yet warm: the cycle's
// average, each reading judged on its own and the run program's still leave them out.
inline constexpr double kValidReadingAbove = 10;

struct CycleEvaluation {
    double openTime = 0;  // for the coming cycle, ms, not rounded
    SensorReport sensors;
};

// Consumes the sensor file at a cycle boundary: averages its dephlegmator and packing
// readings into T(1) and T(2), keeps the last third reading in T3, deletes the file
// and gives the open time for the coming cycle with what was found in the file.
//
// Every reading counts in one cycle only: a file that cannot be deleted is remembered
// in `kept`, and the next boundary reads only the lines appended to it since.
//
// Whenever the cycle cannot judge the column (no file, a file that could not be read
// to its end, no new line, or no valid reading of a channel) the open time is 0: the
// valve stays closed and the column runs on full reflux. A channel without a valid
// reading shows "0"; T3 changes only when a line was read. A file that could not be
// read to its end is kept and its readings do not count, so that none is lost.
//
// `packingThresholdShift` (°C) corrects the packing threshold T2(2) for the air's
// pressure wherever the packing is compared with it.
CycleEvaluation EvaluateCycle(ControlState& state, const std::filesystem::path& sensorFile,
                              std::optional<KeptSensorFile>& kept,
                              const IdentifyFile& identify = IdentifyOpenFile,
                              double packingThresholdShift = 0);

// What the sensor file held when the program started: readings of before this run,
// which are no reading of the coming cycle.
struct ReadingsBeforeStart {
    long long lines = 0;  // lines no cycle had counted
    SensorReport sensors;  // deleted, or kept as read up to its size (keptError)
};

// Consumes the sensor file at a start as a cycle boundary would, counting nothing.
ReadingsBeforeStart DropReadingsBeforeStart(const std::filesystem::path& sensorFile,
                                            std::optional<KeptSensorFile>& kept,
                                            const IdentifyFile& identify = IdentifyOpenFile);

// The open-time law on the averages T(1), T(2) and the setpoints T2(1)..T2(3):
// always a finite number of milliseconds, not rounded.
double OpenTime(const ControlState& state, double packingThresholdShift = 0);

// The law's own stop: the dephlegmator's average T(1) above its threshold T2(1).
bool DephlegmatorTooWarm(const ControlState& state);

// Whether the packing's average T(2) lies no more than 3 °C below its threshold T2(2),
// corrected by `packingThresholdShift`: the column is warm enough for its take-off.
bool PackingNearThreshold(const ControlState& state, double packingThresholdShift = 0);

}  // namespace otbor
