#include "controller/dephlegmator_watch.h"

#include <utility>

#include "controller/evaluate_cycle.h"

namespace otbor {
namespace {

template <typename Hooks, typename... Arguments>
void CallAll(const Hooks& hooks, const Arguments&... arguments) {
    for (const auto& hook : hooks) hook(arguments...);
}

}  // namespace

std::optional<DephlegmatorReading> DephlegmatorAt(const ControlState& state,
                                                  const SensorReport& report) {
    if (report.dephlegmatorReadings == 0) return std::nullopt;
    return DephlegmatorReading{state.T[1], state.T2[1], DephlegmatorTooWarm(state), {}};
}

void DephlegmatorWatch::AtBoundary(const ControlState& state, const SensorReport& report) {
    const std::optional<DephlegmatorReading> reading = DephlegmatorAt(state, report);
    const bool warned = std::exchange(readingsWarned_, false);
    if (!reading) {
        ++boundariesUnseen_;
        if (boundariesUnseen_ == kLostAfter) CallAll(lost_);
        return;
    }
    boundariesUnseen_ = 0;
    Judge(*reading, warned);
}

void DephlegmatorWatch::AtReading(const DephlegmatorReading& reading) {
    readingsWarned_ = true;
    lastWarning_ = reading;
    if (std::exchange(overheating_, true)) return;
    CallAll(started_, reading);
}

void DephlegmatorWatch::Judge(const DephlegmatorReading& reading, bool warned) {
    if (reading.aboveThreshold) {
        const bool starts = !overheating_;
        overheating_ = true;
        CallAll(starts ? started_ : goesOn_, reading);
    } else if (overheating_ && !warned) {
        overheating_ = false;
        lastWarning_.reset();
        CallAll(ended_, reading);
    }
}

}  // namespace otbor
