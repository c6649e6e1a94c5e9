#include "window/precise_pulse_timer.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace otbor {

PrecisePulseTimer::PrecisePulseTimer(std::function<void()> onExpiry,
                                     MonotonicAlarm::Backend backend)
    : onExpiry_(std::move(onExpiry)), alarm_([this] { Expire(); }, backend) {}

void PrecisePulseTimer::SetInterval(int milliseconds) {
    interval_ = std::max(milliseconds, 0);
    if (counting_) Enable();
}

int PrecisePulseTimer::Interval() const { return interval_; }

void PrecisePulseTimer::Enable() {
    if (interval_ == 0) {
        Disable();
        return;
    }
    alarm_.SetFor(MonotonicAlarm::Clock::now() + std::chrono::milliseconds(interval_));
    counting_ = true;
}

void PrecisePulseTimer::Disable() {
    alarm_.Cancel();
    counting_ = false;
}

void PrecisePulseTimer::Expire() {
    counting_ = false;
    onExpiry_();
}

}  // namespace otbor
