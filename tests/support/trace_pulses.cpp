#include "tests/support/trace_pulses.h"

#include <sstream>

#include "devices/trace_line.h"

namespace otbor::testing {

std::vector<TracePulse> TracePulses(const std::string& trace) {
    std::vector<TracePulse> pulses;
    std::istringstream lines(trace);
    bool open = false;
    for (std::string text; std::getline(lines, text);) {
        const std::optional<TraceLine> line = ParseTraceLine(text);
        if (!line) continue;
        if (line->value != 0 && !open) {
            pulses.push_back({line->seconds, -1});
            open = true;
        } else if (line->value == 0 && open) {
            pulses.back().closed = line->seconds;
            open = false;
        }
    }
    return pulses;
}

}  // namespace otbor::testing
