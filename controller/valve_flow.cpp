#include "controller/valve_flow.h"

#include <algorithm>

#include "controller/text_forms.h"

namespace otbor {

// With the standard flow this is exactly the product the volumes have always been:
// the pulse less 0 ms is the pulse itself.
double ValveFlow::VolumeOfPulse(double pulseMs) const {
    return millilitresPerMs * std::max(0.0, pulseMs - deadTimeMs);
}

std::string ValveFlowText(const ValveFlow& flow) {
    return RoundedText(flow.millilitresPerMs, 7) + " мл/мс (" +
           RoundedText(flow.millilitresPerMs / kStandardMillilitresPerMs, 3) +
           " от стандартного), мёртвое время " + RoundedText(flow.deadTimeMs, 1) + " мс";
}

}  // namespace otbor
