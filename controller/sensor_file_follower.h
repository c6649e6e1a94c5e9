#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "controller/sensor_file_identity.h"
#include "controller/sensor_file_reader.h"

namespace otbor {

// Follows the sensor file between cycle boundaries without taking anything from it, so
// that each reading can be judged as it arrives: a look gives the dephlegmator's field
// of every line appended since the last look. Its place in the file is its own: the
// boundary's averages, its deletion and the kept position of a file that cannot be
// deleted never see it. A file the boundary deleted (Restart) or another one put in
// its place is followed from its first line.
class SensorFileFollower {
public:
    explicit SensorFileFollower(std::filesystem::path path,
                                IdentifyFile identify = IdentifyOpenFile);

    // The dephlegmator fields of the lines new since the last look, in their order;
    // none when the file is missing or cannot be read.
    std::vector<std::string> Look();

    // The boundary deleted the file: whatever is found there next is a new one.
    void Restart() { place_.reset(); }

private:
    std::filesystem::path path_;
    IdentifyFile identify_;
    std::optional<KeptSensorFile> place_;
};

}  // namespace otbor
