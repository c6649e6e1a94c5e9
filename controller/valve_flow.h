#pragma once

#include <string>

namespace otbor {

// The flow the program has always assumed: 0.146 ml for every 150 ms the valve is open.
inline constexpr double kStandardMillilitresPerMs = 0.146 / 150;

// What the take-off valve delivers for a pulse: `millilitresPerMs` while it is open,
// except in the first `deadTimeMs` of the pulse, while it is still opening. The default
// is the standard flow without a dead time.
struct ValveFlow {
    double millilitresPerMs = kStandardMillilitresPerMs;
    double deadTimeMs = 0;

    // A pulse no longer than the dead time delivers nothing.
    double VolumeOfPulse(double pulseMs) const;

    bool operator==(const ValveFlow&) const = default;
};

// The flow for the operator: "0.0009 мл/мс (0.925 от стандартного), мёртвое время 60 мс".
std::string ValveFlowText(const ValveFlow& flow);

}  // namespace otbor
