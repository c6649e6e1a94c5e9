#include "sim/fast_controller.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <utility>

#include "controller/flow_file.h"
#include "controller/text_forms.h"
#include "controller/timed_value_file.h"
#include "logger/run_flow_meter.h"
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
constexpr double kFlowMeterPulsesPerLitre = 450;  // a YF-S201's
// How finely the meter's pulses follow the water.
constexpr microseconds kFlowStep = milliseconds(50);
// When the controller looks at the sensor file's new lines and the flow file between the
// ticks: every 500 ms, halfway between the flow's writes (and 250 ms after each logger
// line), where an unsynchronised timer looks on average.
constexpr microseconds kLookEvery = milliseconds(500);
constexpr microseconds kFirstLook = milliseconds(250);

std::optional<int> MilliCelsius(double celsius) {
    if (celsius <= 0) return std::nullopt;
    return static_cast<int>(std::lround(celsius * 1000));
}

logger::TimeOfDay TimeOfDayAt(microseconds time) {
    const long long second = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return {static_cast<int>(second / 3600 % 24), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60)};
}

}  // namespace

// The valve as the column feels it: a pulse given by the tick opens the model's valve
// once the tick's own work is done, as the program's tick runs ahead of its period, and
// the period closes it after the pulse's length, or sooner when it is closed.
class FastController::ColumnValve : public ValvePulses {
public:
    explicit ColumnValve(FastController& controller) : controller_(controller) {}
    void Pulse(Clock::time_point, Clock::duration length) override {
        controller_.pulseMs_ = static_cast<int>(std::chrono::duration_cast<milliseconds>(length).count());
        controller_.pulseWaiting_ = controller_.pulseMs_ > 0;
    }
    void HoldClosed(Clock::time_point) override {
        controller_.pulseMs_ = 0;
        controller_.pulseWaiting_ = false;
    }
    bool TakeBackWaiting() override {
        if (!std::exchange(controller_.pulseWaiting_, false)) return false;
        controller_.pulseMs_ = 0;
        return true;
    }
    std::optional<Clock::duration> Close() override {
        if (controller_.pulseEnd_) {
            const microseconds open = controller_.now_ - (*controller_.pulseEnd_ - milliseconds(controller_.pulseMs_));
            controller_.pulseEnd_.reset();
            if (controller_.column_) controller_.column_->SetValve(false, controller_.now_);
            return open;
        }
        if (TakeBackWaiting()) return Clock::duration(0);
        return std::nullopt;
    }

private:
    FastController& controller_;
};

// Nobody listens on a fake clock: the alarm's sound plays nowhere.
class FastController::NoSound : public SoundPlayer {
public:
    void Play(const std::filesystem::path&) override {}
    void Stop() override {}
};

FastController::FastController(const std::filesystem::path& sensorFile, const ValveFlow& flow)
    : sensorFile_(sensorFile),
      nextLook_(kFirstLook),
      valve_(std::make_unique<ColumnValve>(*this)),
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
                           return program_->AtBoundary(program::SeenAtBoundary(ticker_, state_, cycle.sensors, hPa_), law);
                       },
                       .holdTakeOff = [this] { return watch_.ReadingsWarned() || water_.Stopped(); }}),
      follower_(sensorFile) {
    watch_.OnOverheatStarted([this](const DephlegmatorReading& reading) {
        CutForCooling("перегрев дефлегматора: " + (reading.finding.empty() ? reading.average + " °C" : reading.finding));
        if (!overheatToldAt_) overheatToldAt_ = now_;
    });
}

FastController::~FastController() = default;

void FastController::WireFlowMeter() {
    flowMeter_.emplace(FlowMeter{column::FlowMeterPulses(kFlowMeterPulsesPerLitre),
                                 logger::FlowMeter(kFlowMeterPulsesPerLitre, now_), FlowFileBeside(sensorFile_)});
    nextFlowStep_ = now_;
}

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
    column_ = &column;
    column.AdvanceTo(now_);
    if (pressure_) {
        hPa_ = column.Truth().hPa;
        pressure_->Observe(PressureReading{*hPa_, UtcSeconds()});
    }
    LookAtCooling();
    const bool boundary = ticker_.IsCycleBoundary();
    if (program_) program::FeedThePeriod(*program_, ticker_);
    ticker_.PeriodTick();
    if (boundary) JudgeCooling();
    if (decide_) {
        pulseMs_ = std::clamp(decide_(pulseMs_), 0, static_cast<int>(std::chrono::duration_cast<milliseconds>(kPeriod).count()));
        pulseWaiting_ = pulseMs_ > 0;
    }
    RunPulseAndLines(column, now_ + kPeriod, loggerSilent);
    column_ = nullptr;
}

// As the session's one look, between the ticks and before each: every sensor line since
// the last look judged on its own, and the flow file where a meter is wired.
void FastController::LookAtCooling() {
    JudgeNewReadings();
    if (flowMeter_) LookAtCoolingWater();
}

void FastController::JudgeNewReadings() {
    const DephlegmatorReadingJudge::Clock::time_point at(now_);
    follower_.Look([&](std::string_view field) {
        if (const auto found = judge_.Judge(field, at, state_.T2[1])) watch_.AtReading(*found);
    });
    if (watch_.ReadingsWarned()) CutForCooling("перегрев дефлегматора по его показаниям");
}

// As the program's session judges the cooling at a boundary, the permit withdrawn at
// the tick's own time.
void FastController::JudgeCooling() {
    const SensorReport& report = *ticker_.LastSensorReport();
    watch_.AtBoundary(state_, report);
    if (report.file == SensorReport::File::kRead && report.keptError == 0) follower_.Restart();
    const std::optional<DephlegmatorReading> reading = DephlegmatorAt(state_, report);
    if (watch_.Lost()) CutForCooling("дефлегматор не виден");
    if (reading && reading->aboveThreshold) CutForCooling("перегрев дефлегматора: " + reading->average + " °C");
}

// As the session's failing cooling does: the take-off closed at once, a pulse on cut
// short, the run program paused, and the heating withdrawn at the fake clock's time, the
// take-off then held as the program holds it without the heating.
void FastController::CutForCooling(const std::string& why) {
    if (ticker_.PulseLength() > 0) ticker_.HoldPulsesUntilBoundary();
    PauseTheProgram(why);
    if (!heaterWired_ || heaterWithdrawnAt_ || !column_) return;
    heaterWithdrawnAt_ = now_;
    column_->SetHeating(false);
    ticker_.HoldForHeating();
}

void FastController::WithdrawHeaterPermit() {
    heaterWired_ = true;
    heaterWithdrawnAt_ = now_;
    ticker_.HoldForHeating();
    PauseTheProgram("нагрев выключен оператором");
}

// Whatever stops the take-off or the heating for safety stops the run with it: it goes
// on only when the operator says so (at its own «Конец» there is nothing to pause).
void FastController::PauseTheProgram(const std::string& why) {
    if (program_) program_->Pause(why);
}

void FastController::CloseWhereTheProgramHolds() {
    if (program_) program::CloseWhereHeld(*program_, ticker_);
}

// The pulse ends after its interval, the logger writes on its own 2 s grid, with a flow
// meter its pulses follow the water, and the controller looks between; all in the order
// their times come, a pulse's end first.
void FastController::RunPulseAndLines(column::ColumnModel& column, microseconds periodEnd, bool loggerSilent) {
    const microseconds never = microseconds::max();
    if (std::exchange(pulseWaiting_, false)) {
        column.SetValve(true, now_);
        pulseEnd_ = now_ + milliseconds(pulseMs_);
    }
    for (;;) {
        const microseconds pulseEnd = pulseEnd_.value_or(never);
        const microseconds line = nextLoggerLine_ < periodEnd ? nextLoggerLine_ : never;
        const microseconds flow = flowMeter_ && nextFlowStep_ < periodEnd ? nextFlowStep_ : never;
        const microseconds look = nextLook_ < periodEnd ? nextLook_ : never;
        const microseconds next = std::min({pulseEnd, line, flow, look});
        if (next == never) break;
        now_ = next;
        column.AdvanceTo(now_);
        if (next == pulseEnd) {
            column.SetValve(false, now_);
            pulseEnd_.reset();
        } else if (next == line) {
            const column::Temperatures sensors = column.SensorReadings();
            if (!loggerSilent) {
                WriteLoggerLine(sensors.dephlegmator, sensors.packing, column.Setup().stillSensor ? sensors.still : 0);
            }
            nextLoggerLine_ += kLoggerInterval;
        } else if (next == flow) {
            FlowStep(column);
        } else {
            LookAtCooling();
            nextLook_ += kLookEvery;
        }
    }
    now_ = periodEnd;
    column.AdvanceTo(now_);
}

// The meter's pulses since the last step; at the logger's writes its flow file.
void FastController::FlowStep(column::ColumnModel& column) {
    FlowMeter& flow = *flowMeter_;
    flow.meter.Count(flow.pulses.Flow(column.CoolingLitresPerMinute(), std::chrono::duration<double>(kFlowStep).count()),
                     now_);
    const microseconds sinceWrite = now_ % std::chrono::duration_cast<microseconds>(logger::kFlowWrittenEvery);
    if (sinceWrite == microseconds(0)) ReplaceTimedValueFile(flow.file, {flow.meter.LitresPerMinute(now_), UtcSeconds()});
    nextFlowStep_ += kFlowStep;
}

void FastController::LookAtCoolingWater() {
    const bool stoppedBefore = water_.Stopped();
    water_.Look(ReadTimedValueFile(flowMeter_->file), CoolingWaterWatch::Clock::time_point(now_), UtcSeconds());
    if (!water_.Stopped() || stoppedBefore) return;
    if (!waterStoppedAt_) waterStoppedAt_ = now_;
    CutForCooling("нет воды охлаждения");
}

int FastController::OpenTime() const { return static_cast<int>(LenientNumber(state_.otkr)); }

}  // namespace otbor::sim
