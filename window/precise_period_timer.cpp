#include "window/precise_period_timer.h"

#include <utility>

namespace otbor {

PrecisePeriodTimer::PrecisePeriodTimer(std::chrono::milliseconds period,
                                       std::function<void()> onTick,
                                       MonotonicAlarm::Backend backend)
    : period_(period), onTick_(std::move(onTick)), alarm_([this] { Tick(); }, backend) {}

void PrecisePeriodTimer::Start() {
    const PeriodGrid::Clock::time_point now = PeriodGrid::Clock::now();
    grid_.emplace(now, period_);
    alarm_.SetFor(grid_->NextAfter(now));
}

void PrecisePeriodTimer::Stop() {
    alarm_.Cancel();
    grid_.reset();
}

// The next deadline is set before the tick runs, so that however long the tick takes
// it is measured from the grid and not from the tick's end.
void PrecisePeriodTimer::Tick() {
    alarm_.SetFor(grid_->NextAfter(PeriodGrid::Clock::now()));
    onTick_();
}

}  // namespace otbor
