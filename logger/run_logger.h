#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "logger/flow_sensor.h"
#include "logger/iio_barometers.h"
#include "logger/logger_clock.h"
#include "logger/operator_reports.h"
#include "logger/sensor_bus.h"
#include "logger/sensor_role.h"

namespace otbor::logger {

struct LoggerSettings {
    std::vector<Probe> probes;
    std::filesystem::path sensorFile;
    std::chrono::nanoseconds interval{std::chrono::seconds(2)};
    // Read with every line, its pressure kept beside the sensor file; none: no pressure.
    std::optional<Barometer> barometer;
    // Counted on a thread of its own, its flow kept beside the sensor file; none: no flow.
    std::optional<FlowSensor> flow;
};

// Writes one line of readings per interval to the sensor file until the clock says
// stop; the line in progress is always finished first. With a barometer, each line's
// pressure replaces the pressure file beside the sensor file.
void RunLogger(const LoggerSettings& settings, SensorBus& bus, LoggerClock& clock,
               OperatorReports& reports);

}  // namespace otbor::logger
