#pragma once

#include <optional>

#include "storage/log_event.h"

namespace otbor {

// The packing threshold the law compared with from the event on, when the event is a
// "pressure-correction" one: otbor begins its text with it, "77.74 °C — порог насадки
// 78.0 °C с поправкой …".
std::optional<double> CorrectedThresholdOf(const LogEvent& event);

}  // namespace otbor
