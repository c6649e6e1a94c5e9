#pragma once

#include <filesystem>
#include <string>

namespace otbor::sim {

// Replaces `file` with `text` whole (a sibling written, then renamed over it), so that a
// reader never sees half of it (common/file_replacement.h). Throws filesystem_error when
// it cannot.
void WriteWhole(const std::filesystem::path& file, const std::string& text);

}  // namespace otbor::sim
