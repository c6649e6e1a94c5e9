#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "sim/appended_lines.h"

namespace otbor::sim {

// Follows otbor's process log for the stages a program of the run begins: each event
// line of kind "stage" (`#! <operating time> stage <name>: <why>`) added since the
// follower started gives its stage's name.
class StageFollower {
public:
    explicit StageFollower(std::filesystem::path log) : lines_(std::move(log)) {}

    // The stages begun since the last call, in their order.
    std::vector<std::string> ReadNew();

private:
    AppendedLines lines_;
};

}  // namespace otbor::sim
