#pragma once

#include <signal.h>

#include "logger/logger_clock.h"

namespace otbor::logger {

// The system's clocks. SIGTERM, SIGINT and SIGHUP are blocked from construction on,
// so they never cut a reading or a write short; they stay pending until the next wait,
// which then ends the logger. Construct it once, early, before any other thread exists.
class SystemLoggerClock : public LoggerClock {
public:
    SystemLoggerClock();

    std::chrono::nanoseconds Now() override;
    TimeOfDay LocalTimeOfDay() override;
    long long UtcSeconds() override;
    bool WaitUntil(std::chrono::nanoseconds deadline) override;
    void SleepUntil(std::chrono::nanoseconds deadline) override;

private:
    sigset_t termination_;
};

}  // namespace otbor::logger
