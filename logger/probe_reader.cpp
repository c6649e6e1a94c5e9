#include "logger/probe_reader.h"

#include <utility>

namespace otbor::logger {

SensorReading ReadSensor(SensorBus& bus, const std::string& id) {
    const SensorReading reading = JudgeSlaveFile(bus.ReadSlave(id));
    if (reading.fault != ReadingFault::kCrcMismatch) return reading;
    return JudgeSlaveFile(bus.ReadSlave(id));
}

ProbeReader::ProbeReader(SensorBus& bus, std::vector<Probe> probes)
    : bus_(bus), probes_(std::move(probes)), guards_(probes_.size()) {
    for (const Probe& probe : probes_) ids_.push_back(probe.id);
}

std::vector<SensorReading> ProbeReader::ReadAll() {
    convertError_ = bus_.ConvertTogether(ids_);
    std::vector<SensorReading> readings;
    for (std::size_t i = 0; i < probes_.size(); ++i) {
        readings.push_back(guards_[i].Check(ReadSensor(bus_, probes_[i].id)));
    }
    return readings;
}

}  // namespace otbor::logger
