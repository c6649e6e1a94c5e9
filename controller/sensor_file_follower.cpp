#include "controller/sensor_file_follower.h"

#include <utility>

#include "controller/sensor_line.h"

namespace otbor {

SensorFileFollower::SensorFileFollower(std::filesystem::path path, IdentifyFile identify)
    : path_(std::move(path)), identify_(std::move(identify)) {}

std::vector<std::string> SensorFileFollower::Look() {
    SensorFileReader file(path_, place_, kDephlegmatorField.last, identify_);
    std::vector<std::string> fields;
    while (const std::optional<std::string_view> line = file.Next()) {
        fields.emplace_back(FieldOf(*line, kDephlegmatorField));
    }
    if (file.LeaveInPlace().file != SensorReport::File::kRead) fields.clear();
    return fields;
}

}  // namespace otbor
