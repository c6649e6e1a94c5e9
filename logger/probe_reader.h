#pragma once

#include <string>
#include <vector>

#include "logger/power_on_guard.h"
#include "logger/sensor_bus.h"
#include "logger/sensor_reading.h"
#include "logger/sensor_role.h"

namespace otbor::logger {

// One read of a sensor, judged; a damaged answer (CRC mismatch) is read once more at
// once before it counts as no reading.
SensorReading ReadSensor(SensorBus& bus, const std::string& id);

// The logger's probes, read line after line, each with the memory its 85.000 °C rule needs.
class ProbeReader {
public:
    ProbeReader(SensorBus& bus, std::vector<Probe> probes);

    const std::vector<Probe>& Probes() const { return probes_; }

    // Every probe's reading, in the probes' order, of one moment where the buses can
    // convert their sensors together.
    std::vector<SensorReading> ReadAll();

    // 0, or why a bus did not convert its sensors together in the last ReadAll().
    int ConvertError() const { return convertError_; }

private:
    SensorBus& bus_;
    std::vector<Probe> probes_;
    std::vector<std::string> ids_;
    std::vector<PowerOnGuard> guards_;
    int convertError_ = 0;
};

}  // namespace otbor::logger
