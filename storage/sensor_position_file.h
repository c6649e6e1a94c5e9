#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "controller/sensor_position_store.h"

namespace otbor {

inline constexpr const char* kSensorPositionFileName = "sensor-position.txt";

// The read position of an undeletable sensor file, kept in its own small file in the
// data directory and replaced crash-safely: after a power cut it is the old or the new
// position, whole. It names the sensor file it belongs to; a position kept for another
// sensor file, or damaged, is none.
class SensorPositionFile : public SensorPositionStore {
public:
    SensorPositionFile(std::filesystem::path directory, std::filesystem::path sensorFile);

    std::optional<KeptSensorFile> Load() override;
    int Save(const std::optional<KeptSensorFile>& kept) override;

    // Why the last Load found a file there but did not read it (a pipe, a device, a
    // folder, a link, beyond 64 KB, unreadable), in Russian; empty when it read it or
    // found none.
    const std::string& LoadRefusal() const { return loadRefusal_; }

private:
    std::filesystem::path directory_;
    std::filesystem::path sensorFile_;
    std::string loadRefusal_;
};

}  // namespace otbor
