#pragma once

#include "app/operator_problems.h"
#include "controller/sensor_report.h"

namespace otbor {

// Tells the operator what the last cycle boundary found in the sensor file: raises the
// sensor-data problem for a cycle that ran with the valve closed for want of readings,
// and clears it once a cycle had both channels; likewise for a file that could not be
// deleted. `dephlegmatorLost`: the dephlegmator has had no valid reading for two
// boundaries in a row, so the program can no longer see the cooling.
void ShowSensorReport(const SensorReport& report, OperatorProblems& problems,
                      bool dephlegmatorLost = false);

// Tells the operator that the last boundary found the packing far below its threshold,
// and whether the valve waits for the column to warm (`valveHeld`) or opens fully.
void ShowPackingWarmUp(const SensorReport& report, bool valveHeld, OperatorProblems& problems);

}  // namespace otbor
