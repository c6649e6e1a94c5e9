#include "controller/period_tick.h"

#include <utility>

#include "controller/evaluate_cycle.h"
#include "controller/text_forms.h"

namespace otbor {
namespace {

constexpr double kMillilitresPerMs = 0.146 / 150;  // the valve delivers 0.146 ml per 150 ms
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

// A pulse whose end is overdue (the loop was held by a slow save, say) is ended
// before anything else, so that the valve never stays open from one period into the next.
void PeriodTicker::PeriodTick() {
    CloseValveIfPulsing();
    if (IsCycleBoundary()) CloseCycle();
    CountPeriod();
    AccountVolumes();
    if (state_.Che) RunAlarm();
    StartPulse();
}

bool PeriodTicker::IsCycleBoundary() const {
    return LenientNumber(state_.T2[0]) <= Plain(state_.ciklov);
}

// The evaluation sets the open time of the coming cycle; the record saved here
// carries the finished cycle's volume, which is cleared only after the save.
void PeriodTicker::CloseCycle() {
    state_.ciklov = "-1";
    CycleEvaluation cycle;
    const std::optional<KeptSensorFile> keptBefore = keptSensorFile_;
    wiring_.runLongWork(
        [&] { cycle = EvaluateCycle(state_, wiring_.sensorFile, keptSensorFile_); });
    KeepSensorPosition(keptBefore, cycle.sensors);
    lastSensorReport_ = cycle.sensors;
    const double open = RoundHalfEven(cycle.openTime, 0);
    state_.otkr = NumberText(open);
    wiring_.pulseTimer.SetInterval(static_cast<int>(open));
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

// What the valve delivers in one period: its pulse, whether or not the port took the
// write (a valve that is not driven is the operator's problem, shown apart).
double PeriodTicker::VolumePerPeriod() const {
    return wiring_.pulseTimer.Interval() * kMillilitresPerMs;
}

void PeriodTicker::AccountVolumes() {
    const double perPeriod = VolumePerPeriod();
    const double cikl = Plain(state_.cikl);
    state_.ml = RoundedText(perPeriod + LenientNumber(state_.ml), 2);
    state_.mlcikl = RoundedText(perPeriod + LenientNumber(state_.mlcikl), 2);
    state_.otb = RoundedText(Divide(perPeriod, cikl) * kMsPerHour, 1);
    state_.srotb = RoundedText(
        Divide(Divide(Plain(state_.ml), Plain(state_.cici)), cikl) * kMsPerHour, 1);
}

// The sound is started before this tick's pulse; the player does not hold the tick,
// and it does not start the sound again while it still plays.
void PeriodTicker::RunAlarm() {
    state_.volu = RoundedText(VolumePerPeriod() + LenientNumber(state_.volu), 2);
    if (LenientNumber(state_.T2[4]) <= LenientNumber(state_.volu)) {
        wiring_.sound.Play(wiring_.alarmSound);
    }
    const double averageRate = Plain(state_.srotb);
    if (averageRate > 0 && wiring_.pulseTimer.Interval() > 0) {
        const double hoursLeft = (Plain(state_.T2[4]) - Plain(state_.volu)) / averageRate;
        state_.TimeRest = TimeForm(hoursLeft / kHoursPerDay);
    } else {
        state_.TimeRest = kNoEstimate;
    }
}

void PeriodTicker::StartPulse() {
    if (wiring_.pulseTimer.Interval() > 0) {
        // Counted as a pulse even when the write failed: at exit the valve is then
        // closed once more, which is harmless.
        pulseInProgress_ = true;
        wiring_.valve.Write(1);
    }
    wiring_.pulseTimer.Enable();
}

void PeriodTicker::PulseEnd() {
    wiring_.valve.Write(0);
    pulseInProgress_ = false;
    wiring_.pulseTimer.Disable();
}

void PeriodTicker::CloseValveIfPulsing() {
    if (pulseInProgress_) PulseEnd();
}

void PeriodTicker::HoldPulsesUntilBoundary() {
    CloseValveIfPulsing();
    wiring_.pulseTimer.SetInterval(0);
    state_.otkr = "0";
}

}  // namespace otbor
