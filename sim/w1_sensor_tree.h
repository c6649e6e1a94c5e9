#pragma once

#include <filesystem>
#include <string>

#include "column/scenarios.h"

namespace otbor::sim {

// The sensors' 1-wire ids, as otbor-logger --list shows them.
const char* SensorId(column::Sensor sensor);

// A directory shaped like the kernel's /sys/bus/w1/devices: a bus master folder
// (w1_bus_master1, with a therm_bulk_read file, so that a logger converts all sensors at
// once) holding one folder per sensor with its w1_slave file, and beside it a link to
// each sensor's folder. Each w1_slave is replaced whole, so a reader never sees half an
// answer.
class W1SensorTree {
public:
    explicit W1SensorTree(std::filesystem::path directory);  // throws filesystem_error

    // The sensor answers `text` from now on; a sensor gone comes back.
    void Answer(column::Sensor sensor, const std::string& text);

    // The sensor leaves the bus: its folder and its link go.
    void Remove(column::Sensor sensor);

    bool Present(column::Sensor sensor) const;

private:
    std::filesystem::path Master() const { return directory_ / "w1_bus_master1"; }

    std::filesystem::path directory_;
};

}  // namespace otbor::sim
