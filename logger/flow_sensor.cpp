#include "logger/flow_sensor.h"

#include <charconv>

namespace otbor::logger {

std::optional<double> ReadPulsesPerLitre(const std::string& text) {
    constexpr double kMost = 100000;
    double pulses = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pulses);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(pulses > 0 && pulses <= kMost)) {
        return std::nullopt;
    }
    return pulses;
}

}  // namespace otbor::logger
