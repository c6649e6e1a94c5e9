#pragma once

#include <functional>
#include <memory>

#include "controller/pulse_timer.h"

#ifdef __linux__
class QSocketNotifier;
#else
#include <QTimer>
#endif

namespace otbor {

// The timer that ends each valve pulse, on the window's event loop. The pulse width is
// what the column sees, so on Linux it counts on a monotonic timerfd rather than on
// Qt's coarse timer slack; elsewhere it falls back to a precise QTimer.
//
// Each Enable() gives at most one expiry, after Interval() ms; an interval of 0 never
// expires. Changing the interval while it counts starts the count anew. It lives on
// the thread of the event loop, so create it after the application object.
class PrecisePulseTimer final : public PulseTimer {
public:
    explicit PrecisePulseTimer(std::function<void()> onExpiry);
    ~PrecisePulseTimer() override;
    PrecisePulseTimer(const PrecisePulseTimer&) = delete;
    PrecisePulseTimer& operator=(const PrecisePulseTimer&) = delete;

    void SetInterval(int milliseconds) override;
    int Interval() const override;
    void Enable() override;
    void Disable() override;

private:
    void Arm(int milliseconds);
    void Disarm();
    void Expire();

    std::function<void()> onExpiry_;
    int interval_ = 0;
    bool counting_ = false;
#ifdef __linux__
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
#else
    QTimer timer_;
#endif
};

}  // namespace otbor
