#pragma once

#include <filesystem>
#include <string>

namespace otbor {

// The process log of `hours` of operating time at the shortest cycle (5 + 1 periods),
// written by the controller's own tick and log writer against the simulated column (its
// charge sized to last the hours): the warm-up, heads, a body regulated by the packing and
// the tails, and in the first hour what an operator meets: notes, a longer cycle for a
// while, a raised threshold, the dephlegmator's cooling water failing and the logger
// falling silent for a minute. The sensor file passes through `scratch`.
std::string SampleRunLog(double hours, const std::filesystem::path& scratch);

}  // namespace otbor
