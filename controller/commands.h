#pragma once

#include "controller/control_state.h"

namespace otbor {

// The operator's two commands. Neither saves anything: the next save writes the result.

// Ticking or unticking the alarm starts its count again.
void ResetAlarm(ControlState& state);

// Starts the statistics of a new measurement. The period count of the running cycle
// starts again too, while the cycle's volume so far is kept.
void ResetStatistics(ControlState& state);

}  // namespace otbor
