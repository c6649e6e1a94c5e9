#pragma once

#include <string>
#include <vector>

namespace otbor::logger {

// A sensor's w1_slave file as one read gave it.
struct SlaveFile {
    int errorNumber = 0;  // errno when it could not be opened or read, else 0
    std::string text;
};

// Where the readings come from: the kernel's 1-wire devices (W1Devices) or, in tests,
// a fake that answers differently on every read.
class SensorBus {
public:
    virtual ~SensorBus() = default;

    // Starts one conversion on every bus that holds one of `ids` and can convert all its
    // sensors at once, and returns when it is done. Sensors on other buses, and on a bus
    // that refused, convert one by one when they are read. Returns 0, or the errno of a
    // bus that refused.
    virtual int ConvertTogether(const std::vector<std::string>& ids) = 0;

    // One read of the sensor's w1_slave file.
    virtual SlaveFile ReadSlave(const std::string& id) = 0;
};

}  // namespace otbor::logger
