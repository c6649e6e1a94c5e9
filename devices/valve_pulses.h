#pragma once

#include <chrono>
#include <optional>

namespace otbor {

// Where the controller's valve writes go: the one place, in one order, through which
// every write of the port passes.
class ValvePulses {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ValvePulses() = default;

    // A pulse of `length`: the valve opens at `start` (at once when that has passed, and
    // never before the pulse given before has ended) and closes `length` after it opened.
    virtual void Pulse(Clock::time_point start, Clock::duration length) = 0;

    // The closed level of a period without a pulse, written at `at` (at once when that
    // has passed). Behind a pulse still on or waiting it is that pulse's end, so it can
    // never cut a pulse short.
    virtual void HoldClosed(Clock::time_point at) = 0;

    // Takes back every pulse not yet started, its period keeping only the closed level;
    // a pulse already on ends at its length. Whether a pulse was taken back.
    virtual bool TakeBackWaiting() = 0;

    // Takes back every pulse not yet started and closes the valve; returns once the
    // closing write is done, the last write until a new pulse is given. How long the
    // valve had been open in the pulse it cut short (0 for a pulse taken back before it
    // began); nothing when no pulse was on or waiting.
    virtual std::optional<Clock::duration> Close() = 0;
};

}  // namespace otbor
