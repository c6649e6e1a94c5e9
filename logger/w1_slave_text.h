#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace otbor::logger {

// What the kernel's w1_therm driver shows in a sensor's w1_slave file:
//   50 05 4b 46 7f ff 0c 10 1c : crc=1c YES
//   50 05 4b 46 7f ff 0c 10 1c t=85000
struct W1SlaveText {
    std::array<std::uint8_t, 9> scratchpad{};  // the bytes read this time (first line)
    bool crcMatched = false;
    int milliCelsius = 0;
};

// Nothing when the text does not have that shape.
std::optional<W1SlaveText> ParseW1SlaveText(std::string_view text);

}  // namespace otbor::logger
