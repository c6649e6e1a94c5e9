#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace otbor {

// Creates the directory of the state file and the log, with its parents, when it is
// missing. Empty when it exists now; otherwise why not, one Russian sentence.
std::optional<std::string> CreateDataDirectory(const std::filesystem::path& directory);

}  // namespace otbor
