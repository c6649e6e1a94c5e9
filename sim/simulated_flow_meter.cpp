#include "sim/simulated_flow_meter.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "controller/timed_value_file.h"
#include "logger/run_flow_meter.h"

namespace otbor::sim {
namespace fs = std::filesystem;

SimulatedFlowMeter::SimulatedFlowMeter(double pulsesPerLitre, std::optional<fs::path> line,
                                       std::optional<fs::path> flowFile, std::chrono::nanoseconds start)
    : pulses_(pulsesPerLitre),
      meter_(pulsesPerLitre, start),
      line_(std::move(line)),
      flowFile_(std::move(flowFile)),
      nextWrite_(start + logger::kFlowWrittenEvery) {}

void SimulatedFlowMeter::Flow(double litresPerMinute, double seconds, std::chrono::nanoseconds now,
                              long long utcNow) {
    const int pulses = pulses_.Flow(litresPerMinute, seconds);
    if (line_) Pulse(pulses);
    meter_.Count(pulses, now);
    if (!flowFile_ || now < nextWrite_) return;
    nextWrite_ = std::max(nextWrite_ + logger::kFlowWrittenEvery, now);
    if (const int error = ReplaceTimedValueFile(*flowFile_, {meter_.LitresPerMinute(now), utcNow})) {
        throw fs::filesystem_error("не удалось записать", *flowFile_, std::error_code(error, std::generic_category()));
    }
}

void SimulatedFlowMeter::Pulse(int count) {
    const fs::path pull = *line_ / "pull";
    for (int i = 0; i < 2 * count; ++i) {
        std::ofstream out(pull);
        out << (i % 2 == 0 ? "pull-up" : "pull-down");
        if (!out.flush()) {
            throw fs::filesystem_error("не удалось переключить линию", pull,
                                       std::error_code(errno ? errno : EIO, std::generic_category()));
        }
    }
}

}  // namespace otbor::sim
