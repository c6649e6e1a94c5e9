#pragma once

#include <filesystem>

// The cooling water's flow, which the temperature logger measures with a flow meter and
// keeps beside the sensor file: litres a minute and the reading's time in UTC seconds,
// "0.94 1766671234", replaced whole at each reading (a file of
// controller/timed_value_file.h).

namespace otbor {

inline constexpr const char* kFlowFileName = "flow.txt";

// Where the flow of the logger writing `sensorFile` is kept.
inline std::filesystem::path FlowFileBeside(const std::filesystem::path& sensorFile) {
    return sensorFile.parent_path() / kFlowFileName;
}

}  // namespace otbor
