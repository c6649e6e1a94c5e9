#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include "controller/control_state.h"
#include "controller/pressure_correction.h"
#include "controller/sensor_report.h"

namespace otbor {

// What «Запомнить» makes of the last cycle boundary: the packing threshold's spinner
// position taken from the packing's average, or none, with a sentence for the button's
// tooltip that says which threshold it sets and the open time the law gives with it
// now, or why it cannot.
struct ThresholdFromColumn {
    std::optional<int> position;
    QString explained;
};

// `last` is what the last boundary found (none before the first), `state` the state it
// left (its T(2) the packing's average), `pressure` the corrector of the packing
// threshold at `nowUtc`, for cycles of `cycle`. The click takes the pressure of its
// moment as the reference, so the open time is judged with the correction from there.
ThresholdFromColumn ThresholdFromLastBoundary(const std::optional<SensorReport>& last, const ControlState& state,
                                              const PressureCorrector& pressure, long long nowUtc,
                                              std::chrono::milliseconds cycle);

}  // namespace otbor
