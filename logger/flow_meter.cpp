#include "logger/flow_meter.h"

#include <algorithm>

namespace otbor::logger {

FlowMeter::FlowMeter(double pulsesPerLitre, std::chrono::nanoseconds start)
    : pulsesPerLitre_(pulsesPerLitre), start_(start) {}

void FlowMeter::Count(int edges, std::chrono::nanoseconds at) {
    if (edges > 0) recent_.push_back({at, edges});
}

double FlowMeter::LitresPerMinute(std::chrono::nanoseconds now) {
    while (!recent_.empty() && now - recent_.front().at >= kWindow) recent_.pop_front();
    const std::chrono::duration<double> covered = std::min<std::chrono::nanoseconds>(now - start_, kWindow);
    if (covered.count() <= 0) return 0;
    double edges = 0;
    for (const Edges& counted : recent_) edges += counted.count;
    return edges / pulsesPerLitre_ / covered.count() * 60;
}

void FlowMeter::Restart(std::chrono::nanoseconds start) {
    start_ = start;
    recent_.clear();
}

}  // namespace otbor::logger
