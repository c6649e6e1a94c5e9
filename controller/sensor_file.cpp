#include "controller/sensor_file.h"

#include "controller/home_directory.h"

namespace otbor {

std::filesystem::path DefaultSensorFile() { return HomeDirectory() / "111111" / "temp.txt"; }

}  // namespace otbor
