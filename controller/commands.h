#pragma once

#include <optional>
#include <string_view>

#include "controller/control_state.h"

namespace otbor {

// The operator's commands. Neither saves anything: the next save writes the result.

// Ticking or unticking the alarm starts its count again.
void ResetAlarm(ControlState& state);

// Starts the statistics of a new measurement. The period count of the running cycle
// starts again too, while the cycle's volume so far is kept.
void ResetStatistics(ControlState& state);

// «Запомнить» takes the packing threshold from the column: the spinner position of V(2)
// for the cycle's packing average `average` (its text, as the window shows it), rounded
// down to the threshold's tenths on the text's own digits and kept within the spinner's
// range. Never above the average, the threshold leaves the packing where the law opens
// the valve, rather than a hundredth below it, where the law opens it fully. Nothing
// when the text is no number.
std::optional<int> PackingThresholdPositionOf(std::string_view average);

}  // namespace otbor
