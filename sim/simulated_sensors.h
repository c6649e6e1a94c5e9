#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "column/column_model.h"
#include "column/scenarios.h"

namespace otbor::sim {

// What each sensor's w1_slave shows after one conversion: a good answer of the
// model's reading, or a glitch the scenario asks for. Nothing for a sensor that is off
// the bus.
class SimulatedSensors {
public:
    SimulatedSensors(const column::SensorGlitches& glitches, std::uint32_t seed);

    struct Answer {
        bool present;
        std::string text;
    };
    std::array<Answer, 3> Convert(column::ModelTime now, const column::Temperatures& readings);

private:
    bool Gone(column::Sensor sensor, column::ModelTime now) const;

    column::SensorGlitches glitches_;
    std::mt19937 random_;
    std::array<bool, 3> poweredUp_{};  // has converted since it came onto the bus
};

}  // namespace otbor::sim
