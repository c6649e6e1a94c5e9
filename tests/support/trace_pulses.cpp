#include "tests/support/trace_pulses.h"

#include <sstream>

namespace otbor::testing {

std::vector<TracePulse> TracePulses(const std::string& trace) {
    std::vector<TracePulse> pulses;
    std::istringstream lines(trace);
    double seconds = 0;
    int value = 0;
    bool open = false;
    while (lines >> seconds >> value) {
        if (value != 0 && !open) {
            pulses.push_back({seconds, -1});
            open = true;
        } else if (value == 0 && open) {
            pulses.back().closed = seconds;
            open = false;
        }
    }
    return pulses;
}

}  // namespace otbor::testing
