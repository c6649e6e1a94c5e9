#pragma once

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

// How far one point may lie from the fitted line, as a fraction of the line's volume.
inline constexpr double kLargestDeviation = 0.10;

// A flow further than this factor from the standard one is taken for a typing slip
// (litres for millilitres, a wrong number of pulses) unless the operator insists.
inline constexpr double kPlausibleFlowFactor = 10;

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
// 1..750 ms, a volume above 0, 1..10000 pulses), fewer than three points or a single
// open time, a line that cannot describe a valve (flow not above 0, a dead time below 0,
// a point more than 10 % off it) and, unless `force`, a flow outside a tenth to ten
// times the standard one.
std::variant<ValveFlow, FitRefusal> FitValve(const std::vector<MeasuredPoint>& points,
                                            bool force = false);

}  // namespace otbor
