#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "logger/flow_sensor.h"
#include "logger/iio_barometers.h"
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

    // No error for a line written, else why it was not.
    void LineWritten(const std::filesystem::path& file, std::error_code error);

    // `errorNumber` 0 when the sensors were converted together, else why the bus refused:
    // then they convert one by one, up to 750 ms each, and a line spans that time.
    void ConvertedTogether(int errorNumber);

    void Pressure(const Barometer& barometer, const BarometerReading& reading);

    // `errorNumber` 0 for the pressure file replaced, else why it was not.
    void PressureWritten(const std::filesystem::path& file, int errorNumber);

    // `errorNumber` 0 for the flow meter's edges had, else why they were not.
    void FlowEdges(const FlowSensor& sensor, int errorNumber);

    // `errorNumber` 0 for the flow file replaced, else why it was not.
    void FlowWritten(const std::filesystem::path& file, int errorNumber);

private:
    void TellChange(bool& failing, std::error_code error, std::string_view what, const std::filesystem::path& file,
                    std::string_view consequence);

    std::function<void(const std::string&)> say_;
    bool barometerFailing_ = false;
    bool pressureFileFailing_ = false;
    bool flowEdgesFailing_ = false;
    bool flowFileFailing_ = false;
    std::vector<std::string> failingProbes_;  // ids
    bool fileFailing_ = false;
    bool convertRefused_ = false;
};

}  // namespace otbor::logger
