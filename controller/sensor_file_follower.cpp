#include "controller/sensor_file_follower.h"

#include <utility>

#include "controller/sensor_line.h"

namespace otbor {

SensorFileFollower::SensorFileFollower(std::filesystem::path path, IdentifyFile identify)
    : path_(std::move(path)), identify_(std::move(identify)) {}

void SensorFileFollower::Look(const std::function<void(std::string_view field)>& each) {
    SensorFileReader file(path_, place_, kDephlegmatorField.last, identify_);
    while (const std::optional<std::string_view> line = file.Next()) each(FieldOf(*line, kDephlegmatorField));
    file.LeaveInPlace();
}

}  // namespace otbor
