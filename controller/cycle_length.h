#pragma once

#include <chrono>

#include "controller/control_state.h"

namespace otbor {

// The longest cycle a column's control can have; far beyond the longest a setpoint
// gives (21 periods of 2500 ms).
inline constexpr std::chrono::hours kLongestCycle{24};

// How long a cycle lasts by the state's arithmetic: one period more than its setpoint
// counts, each of `cikl` ms. A damaged state file can hold any `cikl` (a huge number, a
// negative one); a cycle it would make longer than kLongestCycle, or below 0, is
// counted with the timer's own `period` instead, the period a cycle really has.
std::chrono::milliseconds CycleLength(const ControlState& state, std::chrono::milliseconds period);

}  // namespace otbor
