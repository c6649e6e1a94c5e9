#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "controller/valve_flow.h"

namespace otbor {

// What the operator measured: `millilitres` in the cylinder after `pulses` pulses of
// `openMs` milliseconds each.
struct MeasuredPoint {
    int openMs = 0;
    double millilitres = 0;
    int pulses = 0;

    double MillilitresPerPulse() const { return millilitres / pulses; }

    bool operator==(const MeasuredPoint&) const = default;
};

// The longest open time a period allows, and so the longest a dead time may be.
inline constexpr int kLongestOpenMs = 750;

inline constexpr int kMostPulses = 10000;

// Far more measurements than an operator makes; bounds the calibration file.
inline constexpr std::size_t kMostPoints = 100;

// How far one point may lie from the fitted line, as a fraction of the line's volume.
inline constexpr double kLargestDeviation = 0.10;

// A flow further than this factor from the standard one is taken for a typing slip
// (litres for millilitres, a wrong number of pulses) unless the operator insists.
inline constexpr double kPlausibleFlowFactor = 10;

// What any take-off valve delivers lies within these, whatever its calibration: a flow
// outside is a mistake in the numbers, and insisting does not pass it.
inline constexpr double kLeastMillilitresPerMs = 1e-6;
inline constexpr double kMostMillilitresPerMs = 1;

// Why no valve delivers `millilitresPerMs` (one outside the bounds above, an infinite
// one shown as "∞"), in Russian; nothing when a valve can.
std::optional<std::string> FlowRangeProblem(double millilitresPerMs);

// Why the point cannot have been measured (an open time outside 1..750 ms, a volume
// not above 0, pulses outside 1..10000), in Russian; nothing when it can.
std::optional<std::string> MeasuredPointProblem(const MeasuredPoint& point);

// How far the point lies from what the flow gives: (measured − fitted) / fitted volume.
double PointDeviation(const ValveFlow& flow, const MeasuredPoint& point);

struct FitRefusal {
    std::string reason;  // one Russian sentence for the operator
    // Only the flow's distance from the standard refused the fit: insisting passes it.
    bool forcible = false;
};

// Fits the volume of one pulse as flow × (open time − dead time) to the points by
// least squares. Refuses, saying why, a point outside what can be measured (open time
// 1..750 ms, a volume above 0, 1..10000 pulses), fewer than three points, more than 100
// or a single open time, a line that cannot describe a valve (flow not above 0 or
// outside what a valve delivers, volumes too large to compute with, a dead time below 0,
// a point more than 10 % off it) and, unless `force`, a flow outside a tenth to ten
// times the standard one.
std::variant<ValveFlow, FitRefusal> FitValve(const std::vector<MeasuredPoint>& points,
                                            bool force = false);

}  // namespace otbor
