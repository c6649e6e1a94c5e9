#include "window/precise_period_timer.h"

#include <utility>

namespace otbor {

PrecisePeriodTimer::PrecisePeriodTimer(std::chrono::milliseconds period, OnTick onTick,
                                       std::chrono::milliseconds lead,
                                       MonotonicAlarm::Backend backend)
    : period_(period), onTick_(std::move(onTick)), lead_(lead), alarm_([this] { Tick(); }, backend) {}

void PrecisePeriodTimer::Start() {
    const PeriodGrid::Clock::time_point now = PeriodGrid::Clock::now();
    grid_.emplace(now, period_);
    SetAlarmFor(grid_->NextAfter(now));
}

void PrecisePeriodTimer::Stop() {
    alarm_.Cancel();
    grid_.reset();
}

// The next deadline comes from the grid once the tick has ended, so that a tick
// that ran long (a huge sensor file, a long sound) is followed by a whole pulse's
// room before the next one, and no more than that shifts nothing.
void PrecisePeriodTimer::Tick() {
    onTick_(periodStart_);
    if (grid_) SetAlarmFor(grid_->NextAfter(PeriodGrid::Clock::now()));
}

void PrecisePeriodTimer::SetAlarmFor(PeriodGrid::Clock::time_point periodStart) {
    periodStart_ = periodStart;
    alarm_.SetFor(periodStart - lead_);
}

}  // namespace otbor
