#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "controller/period_grid.h"
#include "window/monotonic_alarm.h"

namespace otbor {

// The period timer, on the window's event loop: the periods start at start + k × period
// on the monotonic clock, each deadline set absolutely, so that the periods neither
// drift nor take Qt's rounding to whole milliseconds. Each tick comes `lead` before its
// period's start and is told that start, so that what it hands on (the valve's pulse)
// can be written on the grid by a thread that wakes sooner than the window's. A tick
// that comes late is one tick; the deadlines that passed while the loop was held (by a
// long alarm sound, say) are skipped rather than run one after another, and the ticks
// go on on the same grid, never less than half a period after the end of the tick
// before.
class PrecisePeriodTimer {
public:
    using OnTick = std::function<void(PeriodGrid::Clock::time_point periodStart)>;

    PrecisePeriodTimer(std::chrono::milliseconds period, OnTick onTick,
                       std::chrono::milliseconds lead = std::chrono::milliseconds(0),
                       MonotonicAlarm::Backend backend = MonotonicAlarm::Backend::kTimerfd);

    // The grid starts now: the first period starts one period later.
    void Start();
    void Stop();

private:
    void Tick();

    void SetAlarmFor(PeriodGrid::Clock::time_point periodStart);

    std::chrono::milliseconds period_;
    OnTick onTick_;
    std::chrono::milliseconds lead_;
    std::optional<PeriodGrid> grid_;
    PeriodGrid::Clock::time_point periodStart_;  // of the tick the alarm is set for
    MonotonicAlarm alarm_;
};

}  // namespace otbor
