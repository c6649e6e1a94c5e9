#include "logger/power_on_guard.h"

#include <cstdlib>

namespace otbor::logger {
namespace {

// A column changes far less than this between two lines.
constexpr int kNearMilliCelsius = 5000;

}  // namespace

SensorReading PowerOnGuard::Check(SensorReading reading) {
    // A sensor that was gone may have lost its power; it starts afresh.
    if (reading.fault == ReadingFault::kMissing) lastValid_.reset();
    if (!reading.Valid()) return reading;

    const bool followsNearReading =
        lastValid_ && std::abs(*lastValid_ - kPowerOnMilliCelsius) <= kNearMilliCelsius;
    if (reading.milliCelsius == kPowerOnMilliCelsius && !followsNearReading) {
        reading.fault = ReadingFault::kPowerOn;
        return reading;
    }
    lastValid_ = reading.milliCelsius;
    return reading;
}

}  // namespace otbor::logger
