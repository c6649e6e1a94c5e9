#pragma once

#include <filesystem>
#include <stop_token>

#include "devices/gpio_line.h"
#include "logger/logger_clock.h"
#include "logger/operator_reports.h"
#include "logger/flow_sensor.h"

namespace otbor::logger {

// How often the flow file is replaced: often enough that the water's stop reaches otbor,
// which needs 2 s of it below the minimum, and then the heater within 5 s.
inline constexpr std::chrono::milliseconds kFlowWrittenEvery{500};

// Counts the flow meter's edges and replaces `flowFile` every half second with the flow
// of the last second and the wall clock's time, until `stop` is asked. While the edges
// cannot be had, nothing is written, so that otbor sees the file grow old rather than
// read a flow of 0; the operator is told once, and once more when they come again.
// Runs on a thread of its own beside the temperatures' lines, and never takes a
// termination signal: those end the logger's main thread.
void RunFlowMeter(const FlowSensor& sensor, const std::filesystem::path& flowFile, GpioEdges& edges,
                  LoggerClock& clock, OperatorReports& reports, std::stop_token stop);

}  // namespace otbor::logger
