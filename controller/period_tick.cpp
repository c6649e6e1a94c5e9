#include "controller/period_tick.h"

#include <chrono>
#include <utility>

#include "controller/evaluate_cycle.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {

constexpr double kMsPerHour = 3600000;
constexpr double kHoursPerDay = 24;
constexpr char kNoEstimate[] = "99:99:99";

double Plain(const std::string& text) { return PlainNumber(text).value_or(0); }

double Divide(double dividend, double divisor) { return divisor == 0 ? 0 : dividend / divisor; }

}  // namespace

PeriodTicker::PeriodTicker(ControlState& state, TickWiring wiring)
    : state_(state), wiring_(std::move(wiring)) {
    if (wiring_.sensorPosition) keptSensorFile_ = wiring_.sensorPosition->Load();
}

// The valve is given its pulse as soon as the tick knows it, so that the slow part of
// a boundary (the save and its fsyncs) does not move the pulse off its place; the
// record saved after it is the same as if it had come first.
void PeriodTicker::PeriodTick(ValvePulses::Clock::time_point periodStart) {
    const bool boundary = IsCycleBoundary();
    const std::optional<KeptSensorFile> keptBefore = keptSensorFile_;
    if (boundary) SetCycleOpenTime();
    GivePulse(periodStart);
    if (boundary) SaveCycle(keptBefore);
    CountPeriod();
    AccountVolumes();
    if (state_.Che) RunAlarm();
}

bool PeriodTicker::IsCycleBoundary() const {
    return LenientNumber(state_.T2[0]) <= Plain(state_.ciklov);
}

// The evaluation sets the open time of the coming cycle.
void PeriodTicker::SetCycleOpenTime() {
    state_.ciklov = "-1";
    const CycleEvaluation cycle = EvaluateCycle(state_, wiring_.sensorFile, keptSensorFile_);
    lastSensorReport_ = cycle.sensors;
    const double open = RoundHalfEven(cycle.openTime, 0);
    state_.otkr = NumberText(open);
    pulseLength_ = static_cast<int>(open);
}

void PeriodTicker::GivePulse(ValvePulses::Clock::time_point periodStart) {
    if (pulseLength_ > 0) {
        wiring_.valve.Pulse(periodStart, std::chrono::milliseconds(pulseLength_));
    } else {
        wiring_.valve.HoldClosed(periodStart);
    }
}

// The record carries the finished cycle's volume, which is cleared only after the save.
void PeriodTicker::SaveCycle(const std::optional<KeptSensorFile>& keptBefore) {
    KeepSensorPosition(keptBefore, *lastSensorReport_);
    wiring_.saveAndLog();
    state_.mlcikl = "0";
}

// Kept before the cycle's record is saved: a restart in between never counts the
// readings again (the cycle they judged may then go unrecorded). A failed save is
// tried again at the next boundary.
void PeriodTicker::KeepSensorPosition(const std::optional<KeptSensorFile>& before,
                                      SensorReport& report) {
    if (!wiring_.sensorPosition || (keptSensorFile_ == before && !sensorPositionUnsaved_)) return;
    report.positionError = wiring_.sensorPosition->Save(keptSensorFile_);
    sensorPositionUnsaved_ = report.positionError != 0;
}

void PeriodTicker::CountPeriod() {
    state_.ciklov = NumberText(LenientNumber(state_.ciklov) + 1);
    state_.cici = NumberText(LenientNumber(state_.cici) + 1);
    state_.La = TimeForm(Plain(state_.cikl) * Plain(state_.cici) / kMsPerHour / kHoursPerDay);
}

// What the valve delivers in a pulse of that length, whether or not the port took the
// write (a valve that is not driven is the operator's problem, shown apart).
double PeriodTicker::VolumeOfPulse(double milliseconds) const {
    return wiring_.flow.VolumeOfPulse(milliseconds);
}

// The alarm's count `volu` runs only while the alarm is on.
void PeriodTicker::AccountVolumes() {
    const double periodVolume = VolumeOfPulse(pulseLength_);
    before_ = PeriodVolumes{state_.ml, state_.mlcikl, state_.volu};
    state_.ml = RoundedText(periodVolume + LenientNumber(state_.ml), 2);
    state_.mlcikl = RoundedText(periodVolume + LenientNumber(state_.mlcikl), 2);
    if (state_.Che) state_.volu = RoundedText(periodVolume + LenientNumber(state_.volu), 2);
    counted_ = PeriodVolumes{state_.ml, state_.mlcikl, state_.volu};
    SetRates(periodVolume);
}

void PeriodTicker::SetRates(double periodVolume) {
    const double cikl = Plain(state_.cikl);
    state_.otb = RoundedText(Divide(periodVolume, cikl) * kMsPerHour, 1);
    state_.srotb = RoundedText(
        Divide(Divide(Plain(state_.ml), Plain(state_.cici)), cikl) * kMsPerHour, 1);
}

// The sound is started after this tick's pulse; the player does not hold the tick,
// and it does not start the sound again while it still plays.
void PeriodTicker::RunAlarm() {
    if (LenientNumber(state_.T2[4]) <= LenientNumber(state_.volu)) {
        wiring_.sound.Play(wiring_.alarmSound);
    }
    const double averageRate = Plain(state_.srotb);
    if (averageRate > 0 && pulseLength_ > 0) {
        const double hoursLeft = (Plain(state_.T2[4]) - Plain(state_.volu)) / averageRate;
        state_.TimeRest = TimeForm(hoursLeft / kHoursPerDay);
    } else {
        state_.TimeRest = kNoEstimate;
    }
}

void PeriodTicker::CloseValve() {
    const std::optional<ValvePulses::Clock::duration> cut = wiring_.valve.Close();
    if (cut) RecountCutPulse(std::chrono::duration<double, std::milli>(*cut).count());
    before_.reset();
    counted_.reset();
}

// Counted again as if the tick had known the pulse's real length, from the texts it
// found. A text changed since the tick (a statistics or alarm reset) keeps its change.
void PeriodTicker::RecountCutPulse(double deliveredMs) {
    if (!before_ || !counted_) return;
    const double delivered = VolumeOfPulse(deliveredMs);
    const auto recount = [&](std::string& text, const std::string& before,
                             const std::string& counted) {
        if (text == counted) text = RoundedText(delivered + LenientNumber(before), 2);
    };
    recount(state_.ml, before_->ml, counted_->ml);
    recount(state_.mlcikl, before_->mlcikl, counted_->mlcikl);
    if (state_.Che) recount(state_.volu, before_->volu, counted_->volu);
    SetRates(delivered);
}

void PeriodTicker::HoldPulsesUntilBoundary() {
    CloseValve();
    pulseLength_ = 0;
    state_.otkr = "0";
}

}  // namespace otbor
