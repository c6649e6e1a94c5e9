#include "devices/valve_driver.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <utility>

namespace otbor {

ValveDriver::ValveDriver(ValveOutput& output, std::function<void()> onStatusChange,
                         ValveOutput* heater)
    : output_(output),
      heater_(heater),
      onStatusChange_(std::move(onStatusChange)),
      schedule_(heater != nullptr),
      status_{output.IsOpen(), output.Problem(), {}},
      heaterStatus_{heater != nullptr && heater->IsOpen(), heater ? heater->Problem() : "", {}} {
    std::unique_lock lock(mutex_);
    // The thread is born with the signals that come from outside blocked, whatever its
    // creator lets through: a handler run here would only delay a write of the port. A
    // fault of its own still reaches the handlers (a sanitizer's report).
    sigset_t outside;
    sigset_t creators;
    sigfillset(&outside);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
        sigdelset(&outside, fault);
    }
    pthread_sigmask(SIG_BLOCK, &outside, &creators);
    thread_ = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &creators, nullptr);
    // A heater's off level, the schedule's first write, is made before anything is asked.
    done_.wait(lock, [this] { return threadId_ != 0 && schedule_.Idle() && !writing_; });
}

// A close made just before (the program's own at exit) is not written twice.
ValveDriver::~ValveDriver() {
    std::unique_lock lock(mutex_);
    schedule_.SetHeater(false);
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

bool ValveDriver::TakeBackWaiting() {
    bool takenBack = false;
    {
        const std::lock_guard lock(mutex_);
        takenBack = schedule_.TakeBackWaiting();
    }
    wake_.notify_one();
    return takenBack;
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

void ValveDriver::SetHeater(bool permitted) {
    {
        const std::lock_guard lock(mutex_);
        schedule_.SetHeater(permitted);
        if (permitted) {
            heaterForcedOff_ = false;
            heaterStatus_.lineChanged.clear();  // the next period's read-back tells afresh
        }
    }
    wake_.notify_one();
}

ValveStatus ValveDriver::HeaterStatus() const {
    const std::lock_guard lock(mutex_);
    return heaterStatus_;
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
    Clock::time_point moment{};
    ValveStatus status = WriteLine(write, moment);
    lock.lock();
    ValveStatus* before = &status_;
    if (write.line == PulseSchedule::Line::kHeater) {
        TakeHeaterStatus(status);
        before = &heaterStatus_;
    } else {
        closedLast_ = write.isClose;
        if (write.value == 1) schedule_.OpenedAt(moment);
    }
    // A closing write reads nothing back: what the last period found still holds.
    if (!write.readBackFirst) status.lineChanged = before->lineChanged;
    const bool changed = status != *before;
    *before = std::move(status);
    if (changed && onStatusChange_) {
        lock.unlock();
        onStatusChange_();
        lock.lock();
    }
    writing_ = false;
    done_.notify_all();
}

// A heater line that another program changed may have switched the heating on: it is
// written off in place of the level asked for.
ValveStatus ValveDriver::WriteLine(PulseSchedule::Write& write, Clock::time_point& moment) {
    ValveOutput& output = write.line == PulseSchedule::Line::kHeater ? *heater_ : output_;
    ValveStatus status{};
    if (write.readBackFirst) status.lineChanged = output.LineChange();
    if (write.line == PulseSchedule::Line::kHeater && !status.lineChanged.empty()) write.value = 0;
    moment = Clock::now();
    output.Write(write.value);
    status.open = output.IsOpen();
    status.problem = output.Problem();
    return status;
}

// A change found stays told until the heating is permitted again, since the heater
// stays off until then whatever the next read-back finds.
void ValveDriver::TakeHeaterStatus(ValveStatus& status) {
    if (!status.lineChanged.empty()) {
        schedule_.HeaterForcedOff();
        heaterForcedOff_ = true;
    } else if (heaterForcedOff_) {
        status.lineChanged = heaterStatus_.lineChanged;
    }
}

}  // namespace otbor
