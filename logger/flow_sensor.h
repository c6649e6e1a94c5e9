#pragma once

#include <string>

namespace otbor::logger {

// A pulse flow meter on the cooling water, on a GPIO line.
struct FlowSensor {
    std::string chip;  // as libgpiod names it: gpiochip0, a path, a label
    std::string line;  // an offset or a line's name
    double pulsesPerLitre = 0;

    bool operator==(const FlowSensor&) const = default;
};

}  // namespace otbor::logger
