#include "devices/trace_line.h"

#include <charconv>

namespace otbor {

std::optional<TraceLine> ParseTraceLine(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    TraceLine parsed{};
    const char* secondsEnd = line.data() + blank;
    const auto seconds = std::from_chars(line.data(), secondsEnd, parsed.seconds);
    if (blank == 0 || seconds.ec != std::errc() || seconds.ptr != secondsEnd) return std::nullopt;
    const std::string_view valueText = line.substr(blank + 1);
    unsigned value = 0;
    const auto read = std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
    if (valueText.empty() || read.ec != std::errc() || read.ptr != valueText.data() + valueText.size() || value > 255) {
        return std::nullopt;
    }
    parsed.value = static_cast<std::uint8_t>(value);
    return parsed;
}

}  // namespace otbor
