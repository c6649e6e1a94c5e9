#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "devices/pulse_schedule.h"
#include "devices/valve_output.h"
#include "devices/valve_pulses.h"

namespace otbor {

// The valve's timing thread: every write of the port, in the order PulseSchedule
// keeps, on a thread that does nothing else, so that it can run at a real-time
// priority (see ThreadId()) while the window's thread stays ordinary. A pulse's width
// is then counted on that thread alone, whatever the window's thread is doing.
//
// To give N pulses of MS ms a period apart and close:
//     ValveDriver driver(output);
//     for (int i = 0; i < N; ++i) driver.Pulse(first + i * period, std::chrono::milliseconds(MS));
//     driver.WaitUntilIdle();
//     driver.Close();
//
// A heater's output, when there is one, is written by the same thread (see
// PulseSchedule): 1 permits the heating, 0 stops it; off from the start.
class ValveDriver final : public ValvePulses {
public:
    // `output` (and `heater`, when given) must outlive the driver. `onStatusChange` runs
    // on the timing thread each time CurrentStatus() or HeaterStatus() changes, after
    // the write: it must be quick and must not call the driver.
    explicit ValveDriver(ValveOutput& output, std::function<void()> onStatusChange = {},
                         ValveOutput* heater = nullptr);
    // Closes the valve unless the last write was a close, and writes the heater off
    // unless it is off already, then ends the thread.
    ~ValveDriver() override;
    ValveDriver(const ValveDriver&) = delete;
    ValveDriver& operator=(const ValveDriver&) = delete;

    void Pulse(Clock::time_point start, Clock::duration length) override;
    void HoldClosed(Clock::time_point at) override;
    bool TakeBackWaiting() override;
    std::optional<Clock::duration> Close() override;

    // Returns when every pulse given has ended and every write asked for is done.
    void WaitUntilIdle();

    // What the output said after the last write and read-back.
    ValveStatus CurrentStatus() const;

    // Permits the heating or stops it, written as soon as no pulse is on, and again at
    // every period's start. A heater line found changed at a period's start is written
    // off at once and stays off until permitted again; HeaterStatus() tells of it.
    void SetHeater(bool permitted);
    // The heater's output as CurrentStatus() tells the valve's; `open` false without one.
    ValveStatus HeaterStatus() const;

    // The timing thread's id, for asking a real-time priority for it, and its name, as
    // `ps -L` and /proc show it.
    pid_t ThreadId() const { return threadId_; }
    static constexpr char kThreadName[] = "otbor-valve";

private:
    void Run();
    void Perform(PulseSchedule::Write write, std::unique_lock<std::mutex>& lock);
    ValveStatus WriteLine(PulseSchedule::Write& write, Clock::time_point& moment);
    void TakeHeaterStatus(ValveStatus& status);

    ValveOutput& output_;
    ValveOutput* const heater_;
    const std::function<void()> onStatusChange_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a new order, or the end
    std::condition_variable done_;  // a write was made
    PulseSchedule schedule_;
    ValveStatus status_;
    ValveStatus heaterStatus_;
    bool heaterForcedOff_ = false;  // its line was found changed, and it was not permitted since
    bool writing_ = false;     // a write taken off the schedule is being made
    bool closedLast_ = false;  // the last write made was a close
    bool ending_ = false;
    pid_t threadId_ = 0;
    std::thread thread_;
};

}  // namespace otbor
