#pragma once

#include <string_view>
#include <vector>

#include "column/column_model.h"

namespace otbor::column {

// The three sensors of the column, in the order of the sensor file's channels.
enum class Sensor { kDephlegmator, kPacking, kStill };
inline constexpr Sensor kSensors[] = {Sensor::kDephlegmator, Sensor::kPacking, Sensor::kStill};

// A sensor gone from the bus for a while (a loose plug): its folder disappears.
struct SensorGap {
    Sensor sensor;
    ModelTime from;
    ModelTime lasting;
};

// The faults real DS18B20 show.
struct SensorGlitches {
    // Every sensor's first conversion, and the first after a gap, shows the power-on
    // value 85.000 °C.
    bool powerOnValue = false;
    // The share of conversions whose answer arrives damaged (the kernel says "crc=… NO").
    double damagedShare = 0;
    std::vector<SensorGap> gaps;
};

struct Scenario {
    const char* name;         // as --scenario takes it
    const char* description;  // in Russian, for the help; lines of at most 55 characters
    ColumnSetup column;
    SensorGlitches glitches;
};

// A normal run from the end of the warm-up through heads and body into the tails; the
// same with the cooling failing for three minutes; the same with sensor faults; the same
// with the barometer falling and rising.
const std::vector<Scenario>& Scenarios();

// Nothing when there is no scenario of that name.
const Scenario* FindScenario(std::string_view name);

}  // namespace otbor::column
