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

namespace {

std::vector<TraceLine> TraceLines(const std::string& trace) {
    std::vector<TraceLine> lines;
    std::istringstream text(trace);
    for (std::string line; std::getline(text, line);) {
        if (const auto parsed = ParseTraceLine(line); parsed && !text.eof()) lines.push_back(*parsed);
    }
    return lines;
}

}  // namespace

std::optional<TraceLine> LastTraceLine(const std::string& trace) {
    const std::vector<TraceLine> lines = TraceLines(trace);
    if (lines.empty()) return std::nullopt;
    return lines.back();
}

std::vector<TraceLine> TraceLinesAdded(const std::string& before, const std::string& after) {
    if (!after.starts_with(before)) return {};
    return TraceLines(after.substr(before.size()));
}

}  // namespace otbor::testing
