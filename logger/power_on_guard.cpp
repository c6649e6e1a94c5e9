#include "logger/power_on_guard.h"

namespace otbor::logger {

SensorReading PowerOnGuard::Check(SensorReading reading) {
    // A sensor that was gone may have lost its power; it starts afresh.
    if (reading.fault == ReadingFault::kMissing) lastValid_.reset();
    if (!reading.Valid()) return reading;

    if (MayBePowerOnValue(reading.milliCelsius, lastValid_)) {
        reading.fault = ReadingFault::kPowerOn;
        return reading;
    }
    lastValid_ = reading.milliCelsius;
    return reading;
}

}  // namespace otbor::logger
