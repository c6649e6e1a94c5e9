#include "calibrate/pulse_run.h"

#include <chrono>
#include <utility>

namespace otbor {
namespace {

constexpr std::chrono::milliseconds kPeriod{2500};

}  // namespace

PulseRun::PulseRun(ValveOutput& valve, int openMs, int pulses, std::function<void()> onChange)
    : valve_(valve),
      openMs_(openMs),
      wanted_(pulses),
      onChange_(std::move(onChange)),
      periodTimer_(kPeriod, [this] { BeginPulse(); }),
      pulseTimer_([this] { EndPulse(); }) {
    pulseTimer_.SetInterval(openMs_);
}

PulseRun::~PulseRun() { Stop(); }

void PulseRun::Start() {
    periodTimer_.Start();
    BeginPulse();
}

void PulseRun::Stop() {
    if (ended_) return;
    ended_ = true;
    periodTimer_.Stop();
    pulseTimer_.Disable();
    if (open_ && valve_.Write(0)) open_ = false;
}

void PulseRun::BeginPulse() {
    if (open_) EndPulse();  // overdue: the loop was held past its end
    if (ended_) return;
    // Counted as open even when the write failed: the close is then tried all the same.
    open_ = true;
    if (!valve_.Write(1)) return Fail();
    pulseTimer_.Enable();
}

void PulseRun::EndPulse() {
    if (!valve_.Write(0)) return Fail();
    open_ = false;
    ++given_;
    if (given_ == wanted_) Stop();
    onChange_();
}

void PulseRun::Fail() {
    problem_ = valve_.Problem();
    Stop();
    if (open_) problem_ += "; клапан мог остаться открытым — закройте его вручную";
    onChange_();
}

}  // namespace otbor
