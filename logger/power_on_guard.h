#pragma once

#include <optional>

#include "logger/sensor_reading.h"

namespace otbor::logger {

// A sensor that has just been powered, or whose conversion did not run, reports the
// power-on value 85.000 °C, and not every such answer shows it in the scratchpad. So an
// 85.000 °C counts only where the sensor was already near it: right after a valid
// reading within a few degrees. One guard per sensor, for the whole run.
class PowerOnGuard {
public:
    SensorReading Check(SensorReading reading);

private:
    // The last valid reading since the sensor was (again) found on the bus.
    std::optional<int> lastValid_;
};

}  // namespace otbor::logger
