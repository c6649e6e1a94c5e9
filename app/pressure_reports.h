#pragma once

#include <optional>
#include <string>

#include "app/operator_problems.h"
#include "controller/pressure_correction.h"

namespace otbor {

// Tells the operator why a barometer's pressure does not correct the packing threshold:
// red when the pressure moves too far or too fast, yellow when there is no fresh
// plausible one. Nothing at all without a barometer.
void ShowPressureCorrection(const ThresholdCorrection& correction, OperatorProblems& problems);

// The threshold the law compared with, as the log's event says it: "77.74 °C — …". It
// starts with the threshold, so that a reader of the log can draw it.
std::string CorrectionEventText(const ThresholdCorrection& correction, double threshold);

// What the window's column frame shows of the correction: a few words that fit its
// read-out ("1003.2 гПа, порог 77.74 °C"), and the whole of it for the tooltip.
struct CorrectionReadout {
    std::string shown;
    std::string explained;
};
CorrectionReadout CorrectionReadoutOf(const ThresholdCorrection& correction, double threshold);

// Whether the correction moved far enough from the one last logged to be logged again.
bool CorrectionWorthLogging(const ThresholdCorrection& now, const ThresholdCorrection& logged);

}  // namespace otbor
