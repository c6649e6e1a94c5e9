#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

#include "logger/logger_clock.h"
#include "logger/operator_reports.h"
#include "logger/sensor_bus.h"
#include "logger/sensor_role.h"

namespace otbor::logger {

struct LoggerSettings {
    std::vector<Probe> probes;
    std::filesystem::path sensorFile;
    std::chrono::nanoseconds interval{std::chrono::seconds(2)};
};

// Writes one line of readings per interval to the sensor file until the clock says
// stop; the line in progress is always finished first.
void RunLogger(const LoggerSettings& settings, SensorBus& bus, LoggerClock& clock,
               OperatorReports& reports);

}  // namespace otbor::logger
