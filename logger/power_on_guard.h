#pragma once

#include <optional>

#include "logger/sensor_reading.h"

namespace otbor::logger {

// Not every power-on value 85.000 °C shows itself in the scratchpad, so one counts only
// right after a valid reading near it (MayBePowerOnValue). One guard per sensor, for the
// whole run.
class PowerOnGuard {
public:
    SensorReading Check(SensorReading reading);

private:
    // The last valid reading since the sensor was (again) found on the bus.
    std::optional<int> lastValid_;
};

}  // namespace otbor::logger
