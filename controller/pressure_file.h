#pragma once

#include <filesystem>
#include <optional>

// The barometer's last reading, which the temperature logger keeps beside the sensor
// file and the controller reads every period: the pressure in hPa and the reading's time
// in UTC seconds, "1013.25 1766671234" (a file of controller/timed_value_file.h).

namespace otbor {

inline constexpr const char* kPressureFileName = "pressure.txt";

struct PressureReading {
    double hectopascals = 0;
    long long utcSeconds = 0;

    bool operator==(const PressureReading&) const = default;
};

// Where the pressure of the logger writing `sensorFile` is kept.
std::filesystem::path PressureFileBeside(const std::filesystem::path& sensorFile);

// The reading the file holds; nothing when it is missing or not of that form.
std::optional<PressureReading> ReadPressureFile(const std::filesystem::path& file);

// Replaces the file with `reading` (a new file renamed over the old one). 0, or the
// errno value of what failed.
int ReplacePressureFile(const std::filesystem::path& file, const PressureReading& reading);

}  // namespace otbor
