#pragma once

#include <cstdlib>
#include <optional>

// What a DS18B20 can answer (its datasheet): the logger that reads the sensors and the
// controller that judges each of their readings refuse the same values.

namespace otbor {

// What the sensor measures at all.
inline constexpr int kLowestMilliCelsius = -55000;
inline constexpr int kHighestMilliCelsius = 125000;

// The value its temperature register holds after power-on, before any conversion.
inline constexpr int kPowerOnMilliCelsius = 85000;

// A column changes far less than this between two readings.
inline constexpr int kNearPowerOnMilliCelsius = 5000;

// A sensor that has just been powered, or whose conversion did not run, reports 85.000 °C,
// and nothing in the value tells it from a measurement. So an 85.000 °C counts only right
// after a valid reading near it; `lastValid` is the sensor's last valid reading, nothing
// when there is none since it was (again) found.
inline bool MayBePowerOnValue(int milliCelsius, std::optional<int> lastValid) {
    return milliCelsius == kPowerOnMilliCelsius &&
           !(lastValid && std::abs(*lastValid - kPowerOnMilliCelsius) <= kNearPowerOnMilliCelsius);
}

}  // namespace otbor
