#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/refusal_once.h"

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
// shortened is read afresh from its start. Only a regular file is read
// (common/small_file.h): a pipe or a device in its place is told once and waited out.
class TraceFollower {
public:
    explicit TraceFollower(std::filesystem::path file);

    TraceNews ReadNew();

private:
    void StartAgainFromTheBeginning();

    std::filesystem::path file_;
    std::optional<ino_t> inode_;  // of the file being followed; nothing while there is none
    std::uintmax_t offset_ = 0;
    std::string partialLine_;
    bool skipCutLine_ = false;  // the first line read is what was left of one cut at the start
    std::optional<double> lastSeconds_;
    RefusalOnce refusalOnce_;
};

}  // namespace otbor::sim
