#pragma once

#include <filesystem>

namespace otbor {

// Where the temperature logger writes its readings and the controller reads them,
// unless either is told otherwise: "111111/temp.txt" in the user's home directory.
std::filesystem::path DefaultSensorFile();

}  // namespace otbor
