#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Barometers as the kernel's Industrial I/O subsystem shows them: a folder per device
// (/sys/bus/iio/devices/iio:device0), its part in `name` (bmp280, bme280, bmp380, …)
// and the pressure in `in_pressure_input`, in kPa.

namespace otbor::logger {

inline constexpr char kDefaultIioDirectory[] = "/sys/bus/iio/devices";

struct Barometer {
    std::filesystem::path folder;
    std::string name;  // the part, as the driver names it

    bool operator==(const Barometer&) const = default;
};

struct BarometerReading {
    enum class Fault { kNone, kMissing, kUnreadable, kMalformed, kOutOfRange };
    Fault fault = Fault::kNone;
    std::string unreadable;  // why, behind kUnreadable, in Russian
    double hectopascals = 0;  // what was read, also when out of range

    bool Valid() const { return fault == Fault::kNone; }
};

class IioDevices {
public:
    explicit IioDevices(std::filesystem::path directory) : directory_(std::move(directory)) {}

    const std::filesystem::path& Directory() const { return directory_; }

    // Every device with a pressure, in the order of their folders' names.
    std::vector<Barometer> Barometers() const;

    // The barometer `nameOrPath` names: a device folder's path, or a part's name (the
    // first device of that name). Otherwise why not, one Russian line.
    std::variant<Barometer, std::string> Find(const std::string& nameOrPath) const;

private:
    std::filesystem::path directory_;
};

BarometerReading ReadBarometer(const Barometer& barometer);

// Why there is no reading, in a few Russian words; the value read where there is one.
std::string BarometerFaultText(const BarometerReading& reading);

}  // namespace otbor::logger
