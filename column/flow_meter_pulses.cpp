#include "column/flow_meter_pulses.h"

#include <cmath>

namespace otbor::column {

int FlowMeterPulses::Flow(double litresPerMinute, double seconds) {
    owed_ += litresPerMinute / 60 * seconds * pulsesPerLitre_;
    const double whole = std::floor(owed_);
    owed_ -= whole;
    return static_cast<int>(whole);
}

}  // namespace otbor::column
