#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace otbor::mqtt {

// The password in `file`, its first line without its line end (LF or CR LF); or why it
// is not taken, one Russian sentence. A file that the group or others may read is
// refused: the password would not be a secret. So is one that is not a regular file of
// at most 64 KB (a pipe, a device, a folder), and one whose first line holds a zero byte,
// which would cut the password short.
std::variant<std::string, std::string> ReadPasswordFile(const std::filesystem::path& file);

}  // namespace otbor::mqtt
