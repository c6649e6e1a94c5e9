#pragma once

#include <array>
#include <optional>
#include <string>

#include "logger/logger_clock.h"
#include "logger/sensor_role.h"

namespace otbor::logger {

// One line's readings in thousandths of a degree, by role; nothing where a probe gave no
// valid reading or there is no such probe.
using LineReadings = std::array<std::optional<int>, kRoleCount>;

// The sensor file line as the controller reads it, CR LF included:
//   " 12:00:02   76.500    78.125    95.062\r\n"
// the time right-aligned in positions 1..9, each reading right-aligned in its nine
// columns with three decimals, nine blanks where there is no reading.
std::string FormatSensorLine(const TimeOfDay& time, const LineReadings& readings);

}  // namespace otbor::logger
