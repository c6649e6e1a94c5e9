#pragma once

#include <QString>

#include <optional>
#include <string>

#include "controller/sensor_report.h"

namespace otbor {

// What «Запомнить» makes of the last cycle boundary: the packing threshold's spinner
// position taken from the packing's average, or none, with a sentence for the button's
// tooltip that says which threshold it sets or why it cannot.
struct ThresholdFromColumn {
    std::optional<int> position;
    QString explained;
};

// `last` is what the last boundary found (none before the first), `packingAverage` the
// average it wrote, T(2).
ThresholdFromColumn ThresholdFromLastBoundary(const std::optional<SensorReport>& last,
                                              const std::string& packingAverage);

}  // namespace otbor
