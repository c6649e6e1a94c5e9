#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The barometer's last reading, which the temperature logger keeps beside the sensor
// file and the controller reads every period: the pressure in hPa and the reading's time
// in UTC seconds, "1013.25 1766671234" (a file of controller/timed_value_file.h).

namespace otbor {

inline constexpr const char* kPressureFileName = "pressure.txt";

// The air's pressure where a column runs, hPa; a barometer that reads outside it is
// faulty, and such a pressure neither corrects anything nor becomes a reference.
inline constexpr double kLowestPlausiblePressure = 800;
inline constexpr double kHighestPlausiblePressure = 1100;

// False for what is not a number too.
constexpr bool IsPlausiblePressure(double hectopascals) {
    return hectopascals >= kLowestPlausiblePressure && hectopascals <= kHighestPlausiblePressure;
}

struct PressureReading {
    double hectopascals = 0;
    long long utcSeconds = 0;

    bool operator==(const PressureReading&) const = default;
};

// Where the pressure of the logger writing `sensorFile` is kept.
std::filesystem::path PressureFileBeside(const std::filesystem::path& sensorFile);

// The reading the file holds; nothing when it is missing or not of that form: a
// pressure that is not a finite number, a time that is no reading's
// (controller/reading_time.h), or anything more on the line is no reading. Nothing too
// when the file is not read (a pipe, a device, a folder, beyond kTimedValueFileBound): then
// `refusal`, when given, is why, in Russian; it is empty otherwise.
std::optional<PressureReading> ReadPressureFile(const std::filesystem::path& file,
                                               std::string* refusal = nullptr);

// Replaces the file with `reading` (a new file renamed over the old one, without waiting
// for the disk: the next reading comes within seconds). 0, or the errno value of what
// failed.
int ReplacePressureFile(const std::filesystem::path& file, const PressureReading& reading);

}  // namespace otbor
