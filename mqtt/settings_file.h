#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace otbor::mqtt {

inline constexpr const char* kSettingsFileName = "otbor-mqtt.conf";

// The settings in a file of "name = value" lines; "#" starts a comment. What the file
// says, or why it cannot be taken, one Russian sentence (a pipe, a device, a folder,
// beyond 64 KB among the reasons). A missing file says nothing.
using FileSettings = std::map<std::string, std::string>;
std::variant<FileSettings, std::string> ReadSettingsFile(const std::filesystem::path& file);

}  // namespace otbor::mqtt
