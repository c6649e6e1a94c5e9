#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace otbor {

// A wake-up at a moment of the monotonic clock, delivered on the window's event loop.
// It waits on a timerfd with an absolute deadline, so the wake-up comes to the
// microsecond and not on Qt's whole milliseconds; where no timerfd can be made (not
// Linux, or the kernel refuses one) a precise QTimer stands in, a millisecond coarser.
//
// Each SetFor() gives at most one alarm. It lives on the thread of the event loop, so
// create it after the application object.
class MonotonicAlarm {
public:
    using Clock = std::chrono::steady_clock;
    enum class Backend { kTimerfd, kQTimer };

    // `preferred` is kTimerfd but for the tests of the fallback.
    explicit MonotonicAlarm(std::function<void()> onAlarm, Backend preferred = Backend::kTimerfd);
    ~MonotonicAlarm();
    MonotonicAlarm(const MonotonicAlarm&) = delete;
    MonotonicAlarm& operator=(const MonotonicAlarm&) = delete;

    // Replaces any alarm still to come; a deadline already past rings at once.
    void SetFor(Clock::time_point deadline);
    void Cancel();

    Backend InUse() const { return fd_ >= 0 ? Backend::kTimerfd : Backend::kQTimer; }

private:
    void OpenTimerfd();
    void Ring();

    std::function<void()> onAlarm_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer timer_;
};

}  // namespace otbor
