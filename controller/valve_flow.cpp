#include "controller/valve_flow.h"

#include <algorithm>

namespace otbor {

// With the standard flow this is exactly the product the volumes have always been:
// the pulse less 0 ms is the pulse itself.
double ValveFlow::VolumeOfPulse(double pulseMs) const {
    return millilitresPerMs * std::max(0.0, pulseMs - deadTimeMs);
}

}  // namespace otbor
