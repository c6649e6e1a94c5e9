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
    if (!HeatingPermitted()) KeepHeldForHeating();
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

// The evaluation sets the open time of the coming cycle, unless a hold keeps it at 0:
// the column warms, the heating has been off and the packing is not yet back, or the
// cooling fails.
void PeriodTicker::SetCycleOpenTime() {
    state_.ciklov = "-1";
    const double shift = wiring_.packingThresholdShift ? wiring_.packingThresholdShift() : 0;
    const CycleEvaluation cycle =
        EvaluateCycle(state_, wiring_.sensorFile, keptSensorFile_, IdentifyOpenFile, shift);
    lastSensorReport_ = cycle.sensors;
    heldForWarmUp_ = cycle.sensors.packingFarBelowThreshold && wiring_.waitForWarmUp &&
                     wiring_.waitForWarmUp();
    if (heldForHeating_ && HeatingPermitted() && cycle.sensors.packingReadings > 0 &&
        PackingNearThreshold(state_, shift)) {
        heldForHeating_ = false;
    }
    const bool heldForCooling = wiring_.holdTakeOff && wiring_.holdTakeOff();
    heldShut_ = heldForHeating_ || heldForCooling || !cycle.sensors.HasBothChannels() || DephlegmatorTooWarm(state_);
    const double law = heldForWarmUp_ ? 0 : cycle.openTime;
    const double driven = wiring_.drivesTheValve ? wiring_.drivesTheValve(cycle, law) : law;
    const double open = heldShut_ ? 0 : RoundHalfEven(driven, 0);
    state_.otkr = NumberText(open);
    pulseLength_ = static_cast<int>(open);
}

ReadingsBeforeStart PeriodTicker::DropReadingsBeforeStart() {
    const std::optional<KeptSensorFile> keptBefore = keptSensorFile_;
    ReadingsBeforeStart dropped = otbor::DropReadingsBeforeStart(wiring_.sensorFile, keptSensorFile_);
    KeepSensorPosition(keptBefore, dropped.sensors);
    return dropped;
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
    lastPeriodVolume_ = periodVolume;
    counted_.clear();
    const auto count = [&](std::string ControlState::*volume) {
        std::string& text = state_.*volume;
        const std::string before = text;
        text = RoundedText(periodVolume + LenientNumber(before), 2);
        counted_.push_back({volume, before, text});
    };
    count(&ControlState::ml);
    count(&ControlState::mlcikl);
    if (state_.Che) count(&ControlState::volu);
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
    counted_.clear();
}

// Counted again as if the tick had known the pulse's real length, from the texts it
// found: only the volumes the tick counted the pulse into (the alarm's not, when the
// alarm was off then). A text changed since the tick (a statistics or alarm reset)
// keeps its change.
void PeriodTicker::RecountCutPulse(double deliveredMs) {
    if (counted_.empty()) return;
    const double delivered = VolumeOfPulse(deliveredMs);
    lastPeriodVolume_ = delivered;
    for (const CountedVolume& volume : counted_) {
        std::string& text = state_.*volume.text;
        if (text == volume.counted) text = RoundedText(delivered + LenientNumber(volume.before), 2);
    }
    SetRates(delivered);
}

bool PeriodTicker::HeatingPermitted() const {
    return !wiring_.heatingPermitted || wiring_.heatingPermitted();
}

void PeriodTicker::HoldForHeating() {
    if (!wiring_.heatingPermitted) return;
    KeepHeldForHeating();
    if (!wiring_.valve.TakeBackWaiting()) return;
    RecountCutPulse(0);
    counted_.clear();
}

void PeriodTicker::KeepHeldForHeating() {
    heldForHeating_ = true;
    heldShut_ = true;
    pulseLength_ = 0;
    state_.otkr = "0";
}

void PeriodTicker::HoldPulsesUntilBoundary() {
    CloseValve();
    pulseLength_ = 0;
    state_.otkr = "0";
}

}  // namespace otbor
