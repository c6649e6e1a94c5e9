#pragma once

namespace otbor::column {

// The column's take-off valve as it really behaves: no flow for the first
// `deadTimeMs` of a pulse (the coil pulls the plunger in), then `millilitresPerMs`.
struct ModelValve {
    double millilitresPerMs;
    double deadTimeMs;

    // What one pulse of `openMs` lets through, ml.
    double Volume(double openMs) const { return openMs > deadTimeMs ? (openMs - deadTimeMs) * millilitresPerMs : 0; }
};

// Chosen apart from the controller's 0.146 ml per 150 ms (0.000973 ml/ms, no dead time):
// a valve under a lower head, 0.132 ml per 150 ms, and a small solenoid's opening time
// of a few tens of milliseconds. At 713 ms it passes 0.605 ml where the controller
// counts 0.694.
inline constexpr ModelValve kModelValve{0.00088, 25};

}  // namespace otbor::column
