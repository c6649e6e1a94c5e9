#pragma once

#include <optional>
#include <string>

#include "controller/control_state.h"
#include "controller/sensor_report.h"

namespace otbor {

// HOOK for the dephlegmator alarm: the least judgement of the cooling that the heater
// interlock needs, kept here alone so that the alarm's own episode tracking can take
// its place.
//
// At each cycle boundary, whether the cooling is lost: the dephlegmator's cycle average
// above its threshold (the open-time law's own stop), or two boundaries in a row
// without a valid dephlegmator reading, when the program can no longer see the cooling.
// The reason, one Russian sentence for the operator, for as long as it lasts; nothing
// while the cooling is seen to work.
class CoolingWatch {
public:
    std::optional<std::string> AtBoundary(const ControlState& state, const SensorReport& report);

private:
    int boundariesWithoutReading_ = 0;
};

}  // namespace otbor
