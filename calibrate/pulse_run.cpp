#include "calibrate/pulse_run.h"

#include <chrono>
#include <utility>

namespace otbor {
namespace {

constexpr std::chrono::milliseconds kPeriod{2500};

// Why the output can no longer be trusted with the count, or nothing.
std::string StatusProblem(const ValveStatus& status) {
    if (!status.problem.empty()) return status.problem;
    return status.lineChanged;
}

}  // namespace

PulseRun::PulseRun(ValveDriver& valve, int openMs, int pulses, std::function<void()> onChange)
    : valve_(valve),
      openMs_(openMs),
      wanted_(pulses),
      onChange_(std::move(onChange)),
      periodTimer_(kPeriod, [this](ValveDriver::Clock::time_point start) { OnPeriod(start); }) {}

PulseRun::~PulseRun() { Stop(); }

void PulseRun::Start() {
    periodTimer_.Start();
    GivePulse(ValveDriver::Clock::now());
}

void PulseRun::Stop() {
    if (ended_) return;
    ended_ = true;
    periodTimer_.Stop();
    const auto cut = valve_.Close();
    if (pulseUncounted_ && !cut) ++given_;  // it was over before the stop
    if (cut && *cut > ValveDriver::Clock::duration::zero()) {
        cutShortMs_ = std::chrono::duration<double, std::milli>(*cut).count();
    }
    pulseUncounted_ = false;
}

void PulseRun::OnPeriod(ValveDriver::Clock::time_point periodStart) {
    if (pulseUncounted_) {
        ++given_;
        pulseUncounted_ = false;
    }
    problem_ = StatusProblem(valve_.CurrentStatus());
    if (!problem_.empty() || given_ == wanted_) {
        Stop();
    } else {
        GivePulse(periodStart);
    }
    onChange_();
}

void PulseRun::GivePulse(ValveDriver::Clock::time_point start) {
    valve_.Pulse(start, std::chrono::milliseconds(openMs_));
    pulseUncounted_ = true;
}

}  // namespace otbor
