#include "controller/period_grid.h"

#include <algorithm>

namespace otbor {

PeriodGrid::PeriodGrid(Clock::time_point start, Clock::duration period)
    : start_(start), period_(period) {}

PeriodGrid::Clock::time_point PeriodGrid::NextAfter(Clock::time_point now) {
    const std::int64_t passed = now < start_ ? 0 : (now - start_) / period_;
    last_ = std::max(last_ + 1, passed + 1);
    return start_ + last_ * period_;
}

}  // namespace otbor
