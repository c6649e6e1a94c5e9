#include "tests/support/fast_controller.h"

#include <cmath>
#include <fstream>
#include <optional>

#include "controller/text_forms.h"
#include "logger/sensor_line_format.h"
#include "storage/log_record.h"

namespace otbor::testing {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr microseconds kPeriod = milliseconds(2500);
constexpr microseconds kLoggerInterval = milliseconds(2000);  // otbor-logger's default
constexpr double kThirdReading = 21.5;  // what a scripted period logs as the third reading

std::optional<int> MilliCelsius(double celsius) {
    if (celsius <= 0) return std::nullopt;
    return static_cast<int>(std::lround(celsius * 1000));
}

logger::TimeOfDay TimeOfDayAt(microseconds time) {
    const long long second = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return {static_cast<int>(second / 3600 % 24), static_cast<int>(second / 60 % 60), static_cast<int>(second % 60)};
}

}  // namespace

// The port as the column feels it: each write opens or closes the model's valve at the
// fake clock's time.
class FastController::ColumnValve : public ValveOutput {
public:
    explicit ColumnValve(FastController& controller) : controller_(controller) {}
    bool Write(std::uint8_t value) override {
        if (controller_.column_) controller_.column_->SetValve(value != 0, controller_.now_);
        return true;
    }
    bool IsOpen() const override { return true; }
    std::string Problem() const override { return ""; }

private:
    FastController& controller_;
};

FastController::FastController(const std::filesystem::path& sensorFile)
    : sensorFile_(sensorFile),
      valve_(std::make_unique<ColumnValve>(*this)),
      ticker_(state_, {*valve_, sound_, timer_, [this] { Save(); }, sensorFile, "18.WAV"}) {}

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
    const microseconds periodEnd = now_ + kPeriod;
    ticker_.PeriodTick();
    if (timer_.WouldExpire()) ticker_.PulseEnd();
    now_ = periodEnd;
}

void FastController::Period(column::ColumnModel& column, bool loggerSilent) {
    column_ = &column;
    column.AdvanceTo(now_);
    ticker_.PeriodTick();
    RunPulseAndLines(column, now_ + kPeriod, loggerSilent);
    column_ = nullptr;
}

// The pulse ends after its interval, the logger writes on its own 2 s grid, in the
// order their times come.
void FastController::RunPulseAndLines(column::ColumnModel& column, microseconds periodEnd, bool loggerSilent) {
    const microseconds never = microseconds::max();
    microseconds pulseEnd = timer_.WouldExpire() ? now_ + milliseconds(timer_.interval) : never;
    while (pulseEnd != never || nextLoggerLine_ < periodEnd) {
        if (pulseEnd <= nextLoggerLine_ || nextLoggerLine_ >= periodEnd) {
            now_ = pulseEnd;
            column.AdvanceTo(now_);
            ticker_.PulseEnd();
            pulseEnd = never;
        } else {
            now_ = nextLoggerLine_;
            column.AdvanceTo(now_);
            const column::Temperatures sensors = column.SensorReadings();
            if (!loggerSilent) WriteLoggerLine(sensors.dephlegmator, sensors.packing, sensors.still);
            nextLoggerLine_ += kLoggerInterval;
        }
    }
    now_ = periodEnd;
    column.AdvanceTo(now_);
}

int FastController::OpenTime() const { return static_cast<int>(LenientNumber(state_.otkr)); }

}  // namespace otbor::testing
