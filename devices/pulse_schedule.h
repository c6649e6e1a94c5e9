#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace otbor {

// What the valve's port is to be written and when, in the order that keeps every pulse
// whole: a pulse, once the valve has opened, closes `length` later and nothing else
// comes in between; the closed level asked for while a pulse is on or waiting is that
// pulse's own end; a close takes back every pulse not yet started and is the last write.
// A period's pulse or closed level may be given ahead of its start, and is written then.
// It holds no thread and reads no clock: the times come in, so its order is tested
// without waiting.
//
// With a heater, the heater's line is written too: at each period's start just before
// the period's first valve write, and whenever its level is changed, but never while
// a pulse is on, so that a slow heater port cannot lengthen a pulse.
class PulseSchedule {
public:
    using Clock = std::chrono::steady_clock;

    enum class Line { kValve, kHeater };

    struct Write {
        std::uint8_t value;
        bool readBackFirst;  // a period begins: first look whether the line was changed
        bool isClose;        // the write of Close()
        Line line = Line::kValve;
    };

    // A heater is written off first of all: nothing else may have left it permitted.
    explicit PulseSchedule(bool withHeater = false)
        : withHeater_(withHeater), heaterChanged_(withHeater) {}

    // A pulse of `length` that opens at `start`, or as soon after as the pulse before it
    // has ended. A length of 0 or less is only the closed level.
    void AddPulse(Clock::time_point start, Clock::duration length);
    // The closed level of a period without a pulse, written at `at` (at once when that
    // has passed).
    void HoldClosed(Clock::time_point at);
    // Takes back every pulse not yet started, the first one's period keeping its closed
    // level; a pulse on ends at its length. Whether one was taken back.
    bool TakeBackWaiting();
    // Takes back every pulse not yet started; the next write is the closing one.
    void Close();
    // The heater's level from now on (1 permits heating); written as soon as no pulse is
    // on. Off until set.
    void SetHeater(bool permitted);
    // The heater was written off in place of the level asked for (its line was found
    // changed): off it stays until set again.
    void HeaterForcedOff() { heaterPermitted_ = false; }

    // The write due at `now`, taken off the schedule, or nothing.
    std::optional<Write> TakeDue(Clock::time_point now);
    // The moment the valve really opened for the pulse just taken (the write can come a
    // little after `now`): its close is counted from there.
    void OpenedAt(Clock::time_point moment);
    // When the next write falls due by itself; nothing while only a new order can bring one.
    std::optional<Clock::time_point> NextDeadline() const;
    // Nothing on, nothing waiting, nothing to write.
    bool Idle() const;

    // For the last closing write: how long the valve had been open in the pulse it cut
    // short, 0 when it took back a pulse before it began; nothing when it found no pulse
    // on or waiting.
    std::optional<Clock::duration> LastCutPulse() const { return lastCut_; }

private:
    bool PeriodWriteDue(Clock::time_point now) const;
    Write HeaterWrite(bool readBackFirst);

    struct Pulse {
        Clock::time_point start;
        Clock::duration length;
    };
    struct Opening {
        Clock::time_point since;
        Clock::duration length;
    };

    std::deque<Pulse> waiting_;
    std::optional<Opening> open_;
    std::optional<Clock::time_point> closedLevelAt_;
    bool closeWanted_ = false;
    bool pulseTakenBack_ = false;
    std::optional<Clock::duration> lastCut_;
    bool withHeater_;
    bool heaterPermitted_ = false;
    bool heaterChanged_ = false;        // a level not yet written
    bool heaterWrittenThisPeriod_ = false;  // before the period's first valve write
};

}  // namespace otbor
