#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace otbor {

// The stderr line that tells how many lines of the log were not records.
std::string SkippedLinesText(const std::filesystem::path& log, std::size_t skipped);

}  // namespace otbor
