#pragma once

#include <chrono>

namespace otbor::logger {

// The local time a line is stamped with.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// How time reaches the logger: the running program uses SystemLoggerClock, tests a fake
// that never waits.
class LoggerClock {
public:
    virtual ~LoggerClock() = default;

    // A clock that only moves forward (CLOCK_MONOTONIC), for the schedule.
    virtual std::chrono::nanoseconds Now() = 0;

    virtual TimeOfDay LocalTimeOfDay() = 0;

    // The wall clock in UTC seconds, which the pressure's reading is stamped with.
    virtual long long UtcSeconds() = 0;

    // Waits until Now() reaches `deadline`, or returns at once when it already has.
    // False when the logger has been asked to stop, before or while waiting.
    virtual bool WaitUntil(std::chrono::nanoseconds deadline) = 0;

    // The same without taking a termination signal, for a thread beside the one that
    // ends the logger.
    virtual void SleepUntil(std::chrono::nanoseconds deadline) = 0;
};

}  // namespace otbor::logger
