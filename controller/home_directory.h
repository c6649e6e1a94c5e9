#pragma once

#include <filesystem>

namespace otbor {

// The user's home directory: $HOME as the shell sees it, else the account's.
std::filesystem::path HomeDirectory();

// `path` with a leading "~" (alone or before "/") taken as the home directory. Menu
// entries pass their arguments without a shell, so a "~/otbor" arrives as typed.
std::filesystem::path ExpandHome(const std::filesystem::path& path);

}  // namespace otbor
