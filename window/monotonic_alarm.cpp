#include "window/monotonic_alarm.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cstdint>
#include <utility>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace otbor {

using std::chrono::milliseconds;

MonotonicAlarm::MonotonicAlarm(std::function<void()> onAlarm, Backend preferred)
    : onAlarm_(std::move(onAlarm)) {
    if (preferred == Backend::kTimerfd) OpenTimerfd();
    if (fd_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { Ring(); });
    } else {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { onAlarm_(); });
    }
}

MonotonicAlarm::~MonotonicAlarm() {
    notifier_.reset();
#ifdef __linux__
    if (fd_ >= 0) close(fd_);
#endif
}

void MonotonicAlarm::SetFor(Clock::time_point deadline) {
    if (fd_ < 0) {
        const milliseconds wait = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        timer_.start(std::max(wait, milliseconds(0)));
        return;
    }
#ifdef __linux__
    // steady_clock counts on CLOCK_MONOTONIC, so its time points are the timerfd's. An
    // it_value of zero would disarm the timer rather than ring it.
    const Clock::duration since = std::max(deadline.time_since_epoch(), Clock::duration(1));
    itimerspec expiry{};
    expiry.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    expiry.it_value.tv_nsec = static_cast<long>((since % std::chrono::seconds(1)).count());
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &expiry, nullptr);
#endif
}

void MonotonicAlarm::Cancel() {
    if (fd_ < 0) {
        timer_.stop();
        return;
    }
#ifdef __linux__
    const itimerspec stopped{};
    timerfd_settime(fd_, 0, &stopped, nullptr);
#endif
}

void MonotonicAlarm::OpenTimerfd() {
#ifdef __linux__
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
}

// Setting or cancelling discards an expiry that the loop has not delivered yet; the
// read then finds nothing, and the stale notification must not ring.
void MonotonicAlarm::Ring() {
#ifdef __linux__
    std::uint64_t expirations = 0;
    if (read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    onAlarm_();
#endif
}

}  // namespace otbor
