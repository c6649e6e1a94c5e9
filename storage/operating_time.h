#pragma once

#include <optional>
#include <string_view>

// The operating time `La` as the log writes it: "0" before the first period, otherwise
// hh:mm:ss on a 24-hour clock.

namespace otbor {

// "0", or "hh:mm:ss" by its shape, or, when `mayBeCut`, the beginning of either.
bool HasOperatingTimeShape(std::string_view text, bool mayBeCut);

// "hh:mm:ss" on the 24-hour clock, as seconds of the day.
std::optional<int> ClockSeconds(std::string_view text);

}  // namespace otbor
