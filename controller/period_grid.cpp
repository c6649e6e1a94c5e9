#include "controller/period_grid.h"

#include <algorithm>

namespace otbor {

PeriodGrid::PeriodGrid(Clock::time_point start, Clock::duration period)
    : start_(start), period_(period) {}

PeriodGrid::Clock::time_point PeriodGrid::NextAfter(Clock::time_point now) {
    const Clock::time_point earliest = now + period_ / 2;
    // The smallest k with start + k × period ≥ earliest.
    const std::int64_t first =
        earliest <= start_ ? 0 : (earliest - start_ + period_ - Clock::duration(1)) / period_;
    last_ = std::max(last_ + 1, first);
    return start_ + last_ * period_;
}

}  // namespace otbor
