#pragma once

#include <functional>
#include <optional>
#include <string>

#include "devices/valve_driver.h"
#include "window/precise_period_timer.h"

namespace otbor {

// Gives the valve a number of pulses of one open time, one at the start of every period
// of 2500 ms, the first at once, through the valve's timing thread as otbor gives its
// pulses. Lives on the event loop's thread.
//
// A pulse is counted once the next period begins (it has ended by then) or once a stop
// finds it over. A write that fails, or a line changed from outside, ends the run: the
// count of pulses would no longer be what the valve was given.
class PulseRun {
public:
    // `onChange` runs after each pulse counted and when the run ends.
    PulseRun(ValveDriver& valve, int openMs, int pulses, std::function<void()> onChange);
    ~PulseRun();
    PulseRun(const PulseRun&) = delete;
    PulseRun& operator=(const PulseRun&) = delete;

    void Start();
    // Ends the run at once and closes the valve.
    void Stop();

    int Given() const { return given_; }
    int Wanted() const { return wanted_; }
    bool Ended() const { return ended_; }
    // How long the valve had been open in a pulse the stop cut short, ms; nothing when
    // the stop cut none (a pulse taken back before it began delivered nothing either).
    std::optional<double> CutShortMs() const { return cutShortMs_; }
    // Why the run ended early, in Russian; empty while all goes well.
    const std::string& Problem() const { return problem_; }

private:
    void OnPeriod(ValveDriver::Clock::time_point periodStart);
    void GivePulse(ValveDriver::Clock::time_point start);

    ValveDriver& valve_;
    const int openMs_;
    const int wanted_;
    std::function<void()> onChange_;
    PrecisePeriodTimer periodTimer_;
    int given_ = 0;
    bool pulseUncounted_ = false;
    bool ended_ = false;
    std::optional<double> cutShortMs_;
    std::string problem_;
};

}  // namespace otbor
