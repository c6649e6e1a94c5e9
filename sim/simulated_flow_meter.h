#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "column/flow_meter_pulses.h"
#include "logger/flow_meter.h"

namespace otbor::sim {

// A flow meter on the simulated column's cooling water: its pulses on an input line of
// the kernel's gpio-sim (each one the line pulled up and down again through its sysfs
// `pull`, which otbor-logger --flow counts as a rising edge), or its flow file as
// otbor-logger --flow writes it, in the logger's place.
class SimulatedFlowMeter {
public:
    // `line` is the folder of a gpio-sim line (…/sim_gpio3); `flowFile` the file to keep.
    SimulatedFlowMeter(double pulsesPerLitre, std::optional<std::filesystem::path> line,
                       std::optional<std::filesystem::path> flowFile, std::chrono::nanoseconds start);

    // `litresPerMinute` flowed for the last `seconds`, up to `now` (the monotonic clock);
    // `utcNow` stamps the flow file. Throws filesystem_error when a write fails.
    void Flow(double litresPerMinute, double seconds, std::chrono::nanoseconds now, long long utcNow);

private:
    void Pulse(int count);

    column::FlowMeterPulses pulses_;
    logger::FlowMeter meter_;
    std::optional<std::filesystem::path> line_;
    std::optional<std::filesystem::path> flowFile_;
    std::chrono::nanoseconds nextWrite_;
};

}  // namespace otbor::sim
