#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "controller/period_grid.h"
#include "window/monotonic_alarm.h"

namespace otbor {

// The period timer, on the window's event loop: ticks at start + k × period on the
// monotonic clock, each deadline set absolutely, so that the periods neither drift nor
// take Qt's rounding to whole milliseconds. A tick that comes late is one tick; the
// deadlines that passed while the loop was held (by a long alarm sound, say) are
// skipped rather than run one after another, and the ticks go on on the same grid,
// never less than half a period after the end of the tick before.
class PrecisePeriodTimer {
public:
    PrecisePeriodTimer(std::chrono::milliseconds period, std::function<void()> onTick,
                       MonotonicAlarm::Backend backend = MonotonicAlarm::Backend::kTimerfd);

    // The grid starts now: the first tick comes one period later.
    void Start();
    void Stop();

private:
    void Tick();

    std::chrono::milliseconds period_;
    std::function<void()> onTick_;
    std::optional<PeriodGrid> grid_;
    MonotonicAlarm alarm_;
};

}  // namespace otbor
