#include "window/precise_pulse_timer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace otbor {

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
    Arm(interval_);
    counting_ = true;
}

void PrecisePulseTimer::Disable() {
    Disarm();
    counting_ = false;
}

#ifdef __linux__

PrecisePulseTimer::PrecisePulseTimer(std::function<void()> onExpiry)
    : onExpiry_(std::move(onExpiry)),
      fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (fd_ < 0) {
        throw std::system_error(errno, std::system_category(),
                                "не удалось создать таймер импульса");
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { Expire(); });
}

PrecisePulseTimer::~PrecisePulseTimer() {
    notifier_.reset();
    close(fd_);
}

void PrecisePulseTimer::Arm(int milliseconds) {
    itimerspec expiry{};
    expiry.it_value.tv_sec = milliseconds / 1000;
    expiry.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
    timerfd_settime(fd_, 0, &expiry, nullptr);
}

void PrecisePulseTimer::Disarm() {
    const itimerspec stopped{};
    timerfd_settime(fd_, 0, &stopped, nullptr);
}

void PrecisePulseTimer::Expire() {
    // Re-arming or disarming discards an expiry that the loop has not delivered yet;
    // the read then finds nothing and the stale notification must not end a pulse.
    std::uint64_t expirations = 0;
    if (read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    counting_ = false;
    onExpiry_();
}

#else

PrecisePulseTimer::PrecisePulseTimer(std::function<void()> onExpiry)
    : onExpiry_(std::move(onExpiry)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Expire(); });
}

PrecisePulseTimer::~PrecisePulseTimer() = default;

void PrecisePulseTimer::Arm(int milliseconds) { timer_.start(milliseconds); }

void PrecisePulseTimer::Disarm() { timer_.stop(); }

void PrecisePulseTimer::Expire() {
    counting_ = false;
    onExpiry_();
}

#endif

}  // namespace otbor
