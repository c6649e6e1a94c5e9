#pragma once

#include <chrono>
#include <cstdint>

namespace otbor::logger {

// When the lines are due: at start + k × interval, so that the time a line takes to read
// never shifts the ones after it. A line that could not start on time starts at once,
// and the lines missed meanwhile are dropped, not made up in a burst.
class LineSchedule {
public:
    LineSchedule(std::chrono::nanoseconds start, std::chrono::nanoseconds interval)
        : start_(start), interval_(interval) {}

    // When the next line is due, asked once the previous line is written at `now`.
    std::chrono::nanoseconds NextDue(std::chrono::nanoseconds now);

private:
    std::chrono::nanoseconds start_;
    std::chrono::nanoseconds interval_;
    std::int64_t slot_ = 0;  // k of the line last started
};

}  // namespace otbor::logger
