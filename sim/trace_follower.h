#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/appended_lines.h"

namespace otbor::sim {

// A write to the valve read from the trace.
struct ValveEdge {
    double traceSeconds;  // the trace's own time: seconds since that otbor started
    bool open;
    // The first line of an otbor run: its times start again near 0.
    bool newRun;
};

// What the trace gained since it was last read: the valve's writes, and why each line
// that is not one of them was refused (in Russian, the line quoted), or the file itself.
struct TraceNews {
    std::vector<ValveEdge> edges;
    std::vector<std::string> refusals;
};

// Follows the port trace that `otbor --port trace:FILE` appends to: only what is added
// after the follower started, whole lines only. A trace that disappears, is replaced or
// shortened is read afresh from its start.
class TraceFollower {
public:
    explicit TraceFollower(std::filesystem::path file);

    TraceNews ReadNew();

private:
    std::filesystem::path file_;
    AppendedLines lines_;
    std::optional<double> lastSeconds_;
};

}  // namespace otbor::sim
