#include "devices/valve_driver.h"

#include <pthread.h>
#include <unistd.h>

#include <utility>

namespace otbor {

ValveDriver::ValveDriver(ValveOutput& output, std::function<void()> onStatusChange)
    : output_(output),
      onStatusChange_(std::move(onStatusChange)),
      status_{output.IsOpen(), output.Problem(), {}} {
    std::unique_lock lock(mutex_);
    thread_ = std::thread([this] { Run(); });
    done_.wait(lock, [this] { return threadId_ != 0; });
}

// A close made just before (the program's own at exit) is not written twice.
ValveDriver::~ValveDriver() {
    std::unique_lock lock(mutex_);
    if (!closedLast_ || !schedule_.Idle()) {
        lock.unlock();
        Close();
        lock.lock();
    }
    ending_ = true;
    lock.unlock();
    wake_.notify_one();
    thread_.join();
}

void ValveDriver::Pulse(Clock::time_point start, Clock::duration length) {
    {
        const std::lock_guard lock(mutex_);
        schedule_.AddPulse(start, length);
    }
    wake_.notify_one();
}

void ValveDriver::HoldClosed(Clock::time_point at) {
    {
        const std::lock_guard lock(mutex_);
        schedule_.HoldClosed(at);
    }
    wake_.notify_one();
}

std::optional<ValveDriver::Clock::duration> ValveDriver::Close() {
    std::unique_lock lock(mutex_);
    schedule_.Close();
    wake_.notify_one();
    done_.wait(lock, [this] { return schedule_.Idle() && !writing_; });
    return schedule_.LastCutPulse();
}

void ValveDriver::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return schedule_.Idle() && !writing_; });
}

ValveStatus ValveDriver::CurrentStatus() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

void ValveDriver::Run() {
    pthread_setname_np(pthread_self(), kThreadName);
    std::unique_lock lock(mutex_);
    threadId_ = gettid();
    done_.notify_all();
    while (!ending_) {
        if (const auto write = schedule_.TakeDue(Clock::now())) {
            Perform(*write, lock);
        } else if (const auto deadline = schedule_.NextDeadline()) {
            wake_.wait_until(lock, *deadline);
        } else {
            wake_.wait(lock);
        }
    }
}

// The port is written without the lock, so that no order waits for a slow port; the
// schedule already counts the write as made, and nothing else writes meanwhile.
void ValveDriver::Perform(PulseSchedule::Write write, std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    lock.unlock();
    ValveStatus status{};
    if (write.readBackFirst) status.lineChanged = output_.LineChange();
    const Clock::time_point moment = Clock::now();
    output_.Write(write.value);
    status.open = output_.IsOpen();
    status.problem = output_.Problem();
    lock.lock();
    closedLast_ = write.isClose;
    if (write.value == 1) schedule_.OpenedAt(moment);
    // A closing write reads nothing back: what the last period found still holds.
    if (!write.readBackFirst) status.lineChanged = status_.lineChanged;
    const bool changed = status != status_;
    status_ = std::move(status);
    if (changed && onStatusChange_) {
        lock.unlock();
        onStatusChange_();
        lock.lock();
    }
    writing_ = false;
    done_.notify_all();
}

}  // namespace otbor
