#include "logger/run_flow_meter.h"

#include <algorithm>

#include "controller/timed_value_file.h"
#include "logger/flow_meter.h"

namespace otbor::logger {

void RunFlowMeter(const FlowSensor& sensor, const std::filesystem::path& flowFile, GpioEdges& edges,
                  LoggerClock& clock, OperatorReports& reports, std::stop_token stop) {
    FlowMeter meter(sensor.pulsesPerLitre, clock.Now());
    std::chrono::nanoseconds due = clock.Now() + kFlowWrittenEvery;
    bool failedSinceWrite = false;
    while (!stop.stop_requested()) {
        const std::chrono::nanoseconds now = clock.Now();
        if (now >= due) {
            if (!failedSinceWrite) {
                const TimedValue flow{meter.LitresPerMinute(now), clock.UtcSeconds()};
                reports.FlowWritten(flowFile, ReplaceTimedValueFile(flowFile, flow));
            }
            failedSinceWrite = false;
            due = std::max(due + kFlowWrittenEvery, now);  // a late pass starts no burst
            continue;
        }
        const GpioEdgeCount taken = edges.Wait(due - now);
        reports.FlowEdges(sensor, taken.error);
        if (taken.error != 0) {
            failedSinceWrite = true;
            clock.SleepUntil(due);
            meter.Restart(due);
            continue;
        }
        meter.Count(taken.rising, clock.Now());
    }
}

}  // namespace otbor::logger
