#pragma once

#include <filesystem>
#include <string>

namespace otbor {

// Why this user may not open the device node, and the fix, in Russian: the group that
// owns the node (lp for parallel ports, dialout for serial ports, gpio for GPIO chips on
// Raspberry Pi OS) and the command that adds the user to it. The same wording serves
// every device kind.
std::string AccessRefusedText(const std::filesystem::path& node);

}  // namespace otbor
