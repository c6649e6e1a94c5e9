#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace otbor {

// One line of a port trace as TraceOutput writes it: "15.000213 1", the seconds since
// the program started (a minus allowed, six decimals, less than 10⁹ s) and the byte
// written.
struct TraceLine {
    double seconds;
    std::uint8_t value;
};

// Nothing when `line` (without its line feed) does not have that shape.
std::optional<TraceLine> ParseTraceLine(std::string_view line);

}  // namespace otbor
