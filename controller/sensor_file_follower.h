#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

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

    // Gives `each` the dephlegmator field of every line new since the last look, in their
    // order, as it reads them: a file grown by any amount takes no more memory than a
    // line's head. None when the file is missing or is not a regular file; a file that
    // cannot be read to its end is read again from the same place at the next look.
    void Look(const std::function<void(std::string_view field)>& each);

    // The boundary deleted the file: whatever is found there next is a new one.
    void Restart() { place_.reset(); }

private:
    std::filesystem::path path_;
    IdentifyFile identify_;
    std::optional<KeptSensorFile> place_;
};

}  // namespace otbor
