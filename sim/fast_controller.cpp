#include "sim/fast_controller.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <utility>

#include "controller/text_forms.h"
#include "logger/sensor_line_format.h"
#include "program/period_tick_feed.h"
#include "storage/log_record.h"

namespace otbor::sim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr microseconds kPeriod = milliseconds(2500);
constexpr microseconds kLoggerInterval = milliseconds(2000);  // otbor-logger's default
constexpr double kThirdReading = 21.5;  // what a scripted period logs as the third reading
constexpr long long kStartUtc = 1'798'000'000;  // where the fake clock's time lies in UTC

std::optional<int> MilliCelsius(double celsius) {
    if (celsius <= 0) return std::nullopt;
    return static_cast<int>(std::lround(celsius * 1000));
}

logger::TimeOfDay TimeOfDayAt(microseconds time) {
    const long long second = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return {static_cast<int>(second / 3600 % 24), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60)};
}

}  // namespace

// The valve as the tick gives it its pulses: the period's pulse, which the period then
// gives the column's valve once the tick's own work is done, as the program's tick runs
// ahead of its period, and ends after its length.
class FastController::ColumnValve : public ValvePulses {
public:
    explicit ColumnValve(int& pulseMs) : pulseMs_(pulseMs) {}
    void Pulse(Clock::time_point, Clock::duration length) override {
        pulseMs_ = static_cast<int>(std::chrono::duration_cast<milliseconds>(length).count());
    }
    void HoldClosed(Clock::time_point) override { pulseMs_ = 0; }
    bool TakeBackWaiting() override { return std::exchange(pulseMs_, 0) > 0; }
    std::optional<Clock::duration> Close() override { return std::nullopt; }

private:
    int& pulseMs_;
};

// Nobody listens on a fake clock: the alarm's sound plays nowhere.
class FastController::NoSound : public SoundPlayer {
public:
    void Play(const std::filesystem::path&) override {}
    void Stop() override {}
};

FastController::FastController(const std::filesystem::path& sensorFile, const ValveFlow& flow)
    : sensorFile_(sensorFile),
      valve_(std::make_unique<ColumnValve>(pulseMs_)),
      sound_(std::make_unique<NoSound>()),
      ticker_(state_, {.valve = *valve_,
                       .sound = *sound_,
                       .saveAndLog = [this] { Save(); },
                       .sensorFile = sensorFile,
                       .alarmSound = "18.WAV",
                       .flow = flow,
                       .waitForWarmUp = [this] { return waitForWarmUp_; },
                       .packingThresholdShift = [this] { return PackingThresholdShift(); },
                       .heatingPermitted = [this] { return !heaterWired_ || !heaterWithdrawnAt_; },
                       .drivesTheValve = [this](const CycleEvaluation& cycle, double law) {
                           if (!program_) return law;
                           return program_->AtBoundary(program::SeenAtBoundary(state_, cycle.sensors, hPa_), law);
                       }}) {
    watch_.OnOverheatStarted([this](const DephlegmatorReading& reading) {
        if (program_) program_->Pause("перегрев дефлегматора: " + reading.average + " °C");
        if (!overheatToldAt_) overheatToldAt_ = now_;
    });
}

FastController::~FastController() = default;

long long FastController::UtcSeconds() const {
    return kStartUtc + std::chrono::duration_cast<std::chrono::seconds>(now_).count();
}

// The reading is taken every period at the tick's own time, so a period is freshness enough.
double FastController::PackingThresholdShift() {
    if (!pressure_) return 0;
    return pressure_->Judge(LenientNumber(state_.T2[2]), UtcSeconds(), std::chrono::duration_cast<milliseconds>(kPeriod)).shift;
}

// As SaveAndLog writes the log: the record, then a note goes into that record only.
void FastController::Save() {
    log_ += LogRecord(state_);
    if (state_.Ch) {
        state_.Text.clear();
        state_.Ch = false;
    }
}

void FastController::WriteLoggerLine(double dephlegmator, double packing, double third) {
    const logger::LineReadings readings = {MilliCelsius(dephlegmator), MilliCelsius(packing), MilliCelsius(third)};
    std::ofstream(sensorFile_, std::ios::binary | std::ios::app) << logger::FormatSensorLine(TimeOfDayAt(now_), readings);
}

void FastController::Period(double dephlegmator, double packing) {
    if (dephlegmator > 0 || packing > 0) WriteLoggerLine(dephlegmator, packing, kThirdReading);
    if (program_) program::FeedThePeriod(*program_, ticker_);
    ticker_.PeriodTick();
    now_ += kPeriod;
}

void FastController::Period(column::ColumnModel& column, bool loggerSilent) {
    column.AdvanceTo(now_);
    if (pressure_) {
        hPa_ = column.Truth().hPa;
        pressure_->Observe(PressureReading{*hPa_, UtcSeconds()});
    }
    const bool boundary = ticker_.IsCycleBoundary();
    if (program_) program::FeedThePeriod(*program_, ticker_);
    ticker_.PeriodTick();
    if (boundary) JudgeCooling(column);
    if (decide_) {
        pulseMs_ = std::clamp(decide_(pulseMs_), 0, static_cast<int>(std::chrono::duration_cast<milliseconds>(kPeriod).count()));
    }
    RunPulseAndLines(column, now_ + kPeriod, loggerSilent);
}

// As the program's session judges the cooling at a boundary, the permit withdrawn at
// the tick's own time.
void FastController::JudgeCooling(column::ColumnModel& column) {
    const SensorReport& report = *ticker_.LastSensorReport();
    watch_.AtBoundary(state_, report);
    if (!heaterWired_ || heaterWithdrawnAt_) return;
    const std::optional<DephlegmatorReading> reading = DephlegmatorAt(state_, report);
    if (watch_.Lost() || (reading && reading->aboveThreshold)) {
        heaterWithdrawnAt_ = now_;
        column.SetHeating(false);
        ticker_.HoldForHeating();
    }
}

void FastController::WithdrawHeaterPermit() {
    heaterWired_ = true;
    heaterWithdrawnAt_ = now_;
    ticker_.HoldForHeating();
}

// The pulse ends after its interval, the logger writes on its own 2 s grid, in the
// order their times come.
void FastController::RunPulseAndLines(column::ColumnModel& column, microseconds periodEnd, bool loggerSilent) {
    const microseconds never = microseconds::max();
    if (pulseMs_ > 0) column.SetValve(true, now_);
    microseconds pulseEnd = pulseMs_ > 0 ? now_ + milliseconds(pulseMs_) : never;
    while (pulseEnd != never || nextLoggerLine_ < periodEnd) {
        if (pulseEnd <= nextLoggerLine_ || nextLoggerLine_ >= periodEnd) {
            now_ = pulseEnd;
            column.AdvanceTo(now_);
            column.SetValve(false, now_);
            pulseEnd = never;
        } else {
            now_ = nextLoggerLine_;
            column.AdvanceTo(now_);
            const column::Temperatures sensors = column.SensorReadings();
            if (!loggerSilent) {
                WriteLoggerLine(sensors.dephlegmator, sensors.packing, column.Setup().stillSensor ? sensors.still : 0);
            }
            nextLoggerLine_ += kLoggerInterval;
        }
    }
    now_ = periodEnd;
    column.AdvanceTo(now_);
}

int FastController::OpenTime() const { return static_cast<int>(LenientNumber(state_.otkr)); }

}  // namespace otbor::sim
