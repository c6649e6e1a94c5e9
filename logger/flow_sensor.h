#pragma once

#include <optional>
#include <string>

namespace otbor::logger {

// A pulse flow meter on the cooling water, on a GPIO line.
struct FlowSensor {
    std::string chip;  // as libgpiod names it: gpiochip0, a path, a label
    std::string line;  // an offset or a line's name
    double pulsesPerLitre = 0;

    bool operator==(const FlowSensor&) const = default;
};

// A number of pulses a litre as a command line gives it: more than 0, at most 100000
// (the finest meters give a few thousand); nothing otherwise.
std::optional<double> ReadPulsesPerLitre(const std::string& text);

}  // namespace otbor::logger
