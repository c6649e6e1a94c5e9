#include "logger/line_schedule.h"

namespace otbor::logger {

std::chrono::nanoseconds LineSchedule::NextDue(std::chrono::nanoseconds now) {
    ++slot_;
    const std::chrono::nanoseconds due = start_ + slot_ * interval_;
    if (due > now) return due;
    // Late: this line takes the latest slot that has begun, and the next keeps to the grid.
    slot_ = (now - start_) / interval_;
    return now;
}

}  // namespace otbor::logger
