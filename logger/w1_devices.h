#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "logger/sensor_bus.h"

namespace otbor::logger {

// Where the kernel shows the 1-wire devices unless told otherwise.
inline constexpr char kDefaultW1Directory[] = "/sys/bus/w1/devices";

// Whether `name` has the shape of a 1-wire device id, family and serial in lower-case
// hexadecimal: "28-00000a000001". Only such names are ever joined to a path.
bool LooksLikeSensorId(std::string_view name);

// The sensors in a directory shaped like /sys/bus/w1/devices.
struct SensorList {
    int errorNumber = 0;  // errno when the directory cannot be listed, else 0
    std::vector<std::string> ids;  // sorted
};

// The kernel's 1-wire devices: one folder per device (usually a link into its bus
// master's folder), a temperature sensor's with a w1_slave file; a bus master whose
// sensors can convert together has a therm_bulk_read file.
class W1Devices : public SensorBus {
public:
    explicit W1Devices(std::filesystem::path directory) : directory_(std::move(directory)) {}

    const std::filesystem::path& Directory() const { return directory_; }

    // Every device folder with an id's name and a w1_slave file; bus masters are left out.
    SensorList Sensors() const;

    int ConvertTogether(const std::vector<std::string>& ids) override;
    SlaveFile ReadSlave(const std::string& id) override;

private:
    std::filesystem::path directory_;
};

}  // namespace otbor::logger
