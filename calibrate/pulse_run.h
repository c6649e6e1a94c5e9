#pragma once

#include <functional>
#include <string>

#include "devices/valve_output.h"
#include "window/precise_period_timer.h"
#include "window/precise_pulse_timer.h"

namespace otbor {

// Gives the valve a number of pulses of one open time, one in every period of 2500 ms,
// the first at once, on the same timers as otbor's pulses. Lives on the event loop's
// thread.
//
// Each period first closes a pulse whose end is overdue, as otbor's tick does, so the
// valve is never open from one period into the next. A write that fails ends the run:
// the count of pulses would no longer be what the valve was given.
class PulseRun {
public:
    // `onChange` runs after each pulse and when the run ends.
    PulseRun(ValveOutput& valve, int openMs, int pulses, std::function<void()> onChange);
    ~PulseRun();
    PulseRun(const PulseRun&) = delete;
    PulseRun& operator=(const PulseRun&) = delete;

    void Start();
    // Ends the run at once, closing the valve if a pulse is on.
    void Stop();

    int Given() const { return given_; }
    int Wanted() const { return wanted_; }
    bool Ended() const { return ended_; }
    // Why the run ended early, in Russian; empty while all goes well.
    const std::string& Problem() const { return problem_; }

private:
    void BeginPulse();
    void EndPulse();
    void Fail();

    ValveOutput& valve_;
    const int openMs_;
    const int wanted_;
    std::function<void()> onChange_;
    PrecisePeriodTimer periodTimer_;
    PrecisePulseTimer pulseTimer_;
    int given_ = 0;
    bool open_ = false;
    bool ended_ = false;
    std::string problem_;
};

}  // namespace otbor
