#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace otbor::mqtt {

// The password in `file`, its first line; or why it is not taken, one Russian sentence.
// A file that the group or others may read is refused: the password would not be a secret.
// So is one whose first line holds a zero byte, which would cut the password short.
std::variant<std::string, std::string> ReadPasswordFile(const std::filesystem::path& file);

}  // namespace otbor::mqtt
