#pragma once

#include <functional>

#include "controller/pulse_timer.h"
#include "window/monotonic_alarm.h"

namespace otbor {

// The timer that ends each valve pulse, on the window's event loop. The pulse width is
// what the column sees, so it counts on a monotonic alarm rather than on Qt's coarse
// timer slack.
//
// Each Enable() gives at most one expiry, after Interval() ms; an interval of 0 never
// expires. Changing the interval while it counts starts the count anew. It lives on
// the thread of the event loop, so create it after the application object.
class PrecisePulseTimer final : public PulseTimer {
public:
    explicit PrecisePulseTimer(std::function<void()> onExpiry,
                               MonotonicAlarm::Backend backend = MonotonicAlarm::Backend::kTimerfd);

    void SetInterval(int milliseconds) override;
    int Interval() const override;
    void Enable() override;
    void Disable() override;

private:
    void Expire();

    std::function<void()> onExpiry_;
    int interval_ = 0;
    bool counting_ = false;
    MonotonicAlarm alarm_;
};

}  // namespace otbor
