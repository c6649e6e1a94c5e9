#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "controller/control_state.h"

// The process log: one record of eleven fields per save.

namespace otbor {

// Each field of a record after the first starts at the next column that is a multiple of
// this, with at least one blank before it.
inline constexpr std::size_t kLogZoneWidth = 14;

// The value of `text` in a digit pattern such as "00.000": every "0" is a digit that
// is always shown, a longer integer part is shown whole, and the value is rounded to
// the pattern's decimals with halves to even. A text that is not a number (an empty
// one included) is written unchanged.
std::string PatternText(std::string_view text, std::string_view pattern);

// The record for the current state, ended by CR LF. Each field after the first starts
// at the next column that is a multiple of 14, with at least one blank before it. The
// note (when `Ch` is ticked) comes last and keeps its line breaks, written as CR LF; a
// control character in it (pasted, say) is written as a blank.
std::string LogRecord(const ControlState& state);

}  // namespace otbor
