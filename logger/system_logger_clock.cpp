#include "logger/system_logger_clock.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

namespace otbor::logger {

SystemLoggerClock::SystemLoggerClock() {
    sigemptyset(&termination_);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&termination_, signal);
    sigprocmask(SIG_BLOCK, &termination_, nullptr);
}

std::chrono::nanoseconds SystemLoggerClock::Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TimeOfDay SystemLoggerClock::LocalTimeOfDay() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

long long SystemLoggerClock::UtcSeconds() { return static_cast<long long>(time(nullptr)); }

bool SystemLoggerClock::WaitUntil(std::chrono::nanoseconds deadline) {
    // The timeout is worked out afresh from the fixed deadline on every pass, so a
    // wake-up that comes early or late never shifts the lines after it.
    for (;;) {
        const std::chrono::nanoseconds left = std::max(deadline - Now(), std::chrono::nanoseconds(0));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>((left - seconds).count())};
        if (sigtimedwait(&termination_, nullptr, &timeout) >= 0) return false;
        if (errno == EAGAIN && Now() >= deadline) return true;
    }
}

void SystemLoggerClock::SleepUntil(std::chrono::nanoseconds deadline) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    const timespec until{static_cast<time_t>(seconds.count()),
                         static_cast<long>((deadline - seconds).count())};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace otbor::logger
