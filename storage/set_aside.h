#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace otbor {

// Where a damaged file was put, or why it could not be.
struct SetAside {
    std::filesystem::path to;  // empty when it stayed where it was
    std::error_code error;
};

// Moves whatever stands at `file` (a file, a folder, a link: never what a link points
// to) aside to "<file>.bad", or to "<file>.bad.2", "<file>.bad.3", … when those are
// taken, so that nothing set aside before is overwritten.
SetAside SetFileAside(const std::filesystem::path& file);

}  // namespace otbor
