#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "logger/sensor_reading.h"
#include "logger/sensor_role.h"

namespace otbor::logger {

// Tells the operator (one Russian line each, on stderr in the program) when a probe
// stops giving readings and when it gives them again, and the same for the sensor
// file's writes: once per change, never on every line.
class OperatorReports {
public:
    explicit OperatorReports(std::function<void(const std::string&)> say) : say_(std::move(say)) {}

    void Reading(const Probe& probe, const SensorReading& reading);

    // `errorNumber` 0 for a line written, else why it was not.
    void LineWritten(const std::filesystem::path& file, int errorNumber);

    // `errorNumber` 0 when the sensors were converted together, else why the bus refused:
    // then they convert one by one, up to 750 ms each, and a line spans that time.
    void ConvertedTogether(int errorNumber);

private:
    std::function<void(const std::string&)> say_;
    std::vector<std::string> failingProbes_;  // ids
    bool fileFailing_ = false;
    bool convertRefused_ = false;
};

}  // namespace otbor::logger
