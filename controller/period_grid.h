#pragma once

#include <chrono>
#include <cstdint>

namespace otbor {

// The moments the periods start: start + k × period, k = 1, 2, … on the monotonic
// clock. Each deadline is computed from the start, never from the previous tick, so
// neither the lateness of a tick nor rounding can make the periods drift.
class PeriodGrid {
public:
    using Clock = std::chrono::steady_clock;

    PeriodGrid(Clock::time_point start, Clock::duration period);

    // The deadline of the next tick, for a tick that ended at `now`: the first grid
    // point at least half a period after `now` that comes after the last one given.
    // Deadlines that passed while the loop was held are skipped rather than made up;
    // a tick that ends late skips the grid point just ahead too, so that the pulse it
    // started (at most 750 ms) ends before the next tick and two pulses never run
    // into one; and a tick that came a little early is never given its own deadline
    // again.
    Clock::time_point NextAfter(Clock::time_point now);

private:
    Clock::time_point start_;
    Clock::duration period_;
    std::int64_t last_ = 0;  // the k of the deadline given last
};

}  // namespace otbor
