#pragma once

#include <filesystem>
#include <string>

namespace otbor {

// The process log of `hours` of operating time at the shortest cycle (5 + 1 periods),
// written by the controller's own tick and log writer: a packing temperature that
// answers the take-off with a lag and drifts around its threshold, and in the first
// hour what an operator meets: notes, a longer cycle for a while, a raised threshold,
// the dephlegmator's cooling water failing and the logger falling silent for a minute.
// The sensor file passes through `scratch`.
std::string SampleRunLog(double hours, const std::filesystem::path& scratch);

}  // namespace otbor
