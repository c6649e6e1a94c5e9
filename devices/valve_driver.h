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
class ValveDriver final : public ValvePulses {
public:
    // `output` must outlive the driver. `onStatusChange` runs on the timing thread each
    // time CurrentStatus() changes, after the write: it must be quick and must not call
    // the driver.
    explicit ValveDriver(ValveOutput& output, std::function<void()> onStatusChange = {});
    // Closes the valve unless the last write was a close, then ends the thread.
    ~ValveDriver() override;
    ValveDriver(const ValveDriver&) = delete;
    ValveDriver& operator=(const ValveDriver&) = delete;

    void Pulse(Clock::time_point start, Clock::duration length) override;
    void HoldClosed(Clock::time_point at) override;
    std::optional<Clock::duration> Close() override;

    // Returns when every pulse given has ended and every write asked for is done.
    void WaitUntilIdle();

    // What the output said after the last write and read-back.
    ValveStatus CurrentStatus() const;

    // The timing thread's id, for asking a real-time priority for it, and its name, as
    // `ps -L` and /proc show it.
    pid_t ThreadId() const { return threadId_; }
    static constexpr char kThreadName[] = "otbor-valve";

private:
    void Run();
    void Perform(PulseSchedule::Write write, std::unique_lock<std::mutex>& lock);

    ValveOutput& output_;
    const std::function<void()> onStatusChange_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a new order, or the end
    std::condition_variable done_;  // a write was made
    PulseSchedule schedule_;
    ValveStatus status_;
    bool writing_ = false;     // a write taken off the schedule is being made
    bool closedLast_ = false;  // the last write made was a close
    bool ending_ = false;
    pid_t threadId_ = 0;
    std::thread thread_;
};

}  // namespace otbor
