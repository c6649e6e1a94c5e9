#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devices/trace_line.h"

namespace otbor::testing {

// One opening of the valve in a port trace, in the trace's seconds.
struct TracePulse {
    double opened;
    double closed;  // negative while it is still open at the end of the trace
    double Width() const { return closed - opened; }
};

// The pulses of a port trace ("seconds value" lines, 1 opening and 0 closing). A 1
// that follows a 1 ends nothing: the first opening lasts until the next 0.
std::vector<TracePulse> TracePulses(const std::string& trace);

// The last whole line of a trace, when there is one.
std::optional<TraceLine> LastTraceLine(const std::string& trace);

// The lines `after` has added to `before` (the crash guard's, once the program was
// gone); nothing when `after` does not go on from `before`.
std::vector<TraceLine> TraceLinesAdded(const std::string& before, const std::string& after);

}  // namespace otbor::testing
