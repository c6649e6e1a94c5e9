#pragma once

#include <string>

#include "storage/calibration_file.h"

namespace otbor {

// What a calibration means, in Russian, so that a slip in the numbers shows: the flow
// beside the standard one, the dead time, each measurement's deviation from the fit,
// what one period of 713 ms delivers and when a 500 ml alarm would sound at it.
std::string CalibrationReport(const Calibration& calibration);

}  // namespace otbor
