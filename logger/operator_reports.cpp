#include "logger/operator_reports.h"

#include <algorithm>

#include "devices/gpio_line.h"
#include "devices/system_error_text.h"

namespace otbor::logger {
namespace {

std::string ProbeName(const Probe& probe) {
    return std::string("otbor-logger: ") + RoleName(probe.role) + " (датчик " + probe.id + ")";
}

}  // namespace

void OperatorReports::Reading(const Probe& probe, const SensorReading& reading) {
    const auto known = std::find(failingProbes_.begin(), failingProbes_.end(), probe.id);
    const bool wasFailing = known != failingProbes_.end();
    if (!reading.Valid() && !wasFailing) {
        failingProbes_.push_back(probe.id);
        say_(ProbeName(probe) + ": нет показаний: " + FaultText(reading));
    } else if (reading.Valid() && wasFailing) {
        failingProbes_.erase(known);
        say_(ProbeName(probe) + ": показания снова есть, " + CelsiusText(reading.milliCelsius) + " °C");
    }
}

void OperatorReports::LineWritten(const std::filesystem::path& file, std::error_code error) {
    TellChange(fileFailing_, error, "файл датчиков", file, ", показания теряются");
}

void OperatorReports::Pressure(const Barometer& barometer, const BarometerReading& reading) {
    const bool failing = !reading.Valid();
    if (failing == barometerFailing_) return;
    barometerFailing_ = failing;
    const std::string name = "otbor-logger: барометр " + barometer.name + " (" +
                             barometer.folder.string() + ")";
    if (failing) {
        say_(name + ": нет давления: " + BarometerFaultText(reading) +
             "; otbor не поправляет порог насадки");
    } else {
        say_(name + ": давление снова есть, " + BarometerFaultText(reading));
    }
}

void OperatorReports::PressureWritten(const std::filesystem::path& file, int errorNumber) {
    TellChange(pressureFileFailing_, std::error_code(errorNumber, std::generic_category()), "файл давления", file, "");
}

void OperatorReports::FlowEdges(const FlowSensor& sensor, int errorNumber) {
    const bool failing = errorNumber != 0;
    if (failing == flowEdgesFailing_) return;
    flowEdgesFailing_ = failing;
    const std::string name = "otbor-logger: датчик расхода воды (" + GpioLineName(sensor.chip, sensor.line) + ")";
    if (failing) {
        say_(name + ": импульсы не читаются (" + SystemErrorText(errorNumber) +
             "); расход не пишется, и otbor видит, что он устарел");
    } else {
        say_(name + ": импульсы снова читаются");
    }
}

void OperatorReports::FlowWritten(const std::filesystem::path& file, int errorNumber) {
    TellChange(flowFileFailing_, std::error_code(errorNumber, std::generic_category()), "файл расхода воды", file,
               "");
}

// "<what> <file> не записывается (<why>)<consequence>" once, and "… снова записывается"
// once it recovers; the text is made only then, not for every line written.
void OperatorReports::TellChange(bool& failing, std::error_code error, std::string_view what,
                                 const std::filesystem::path& file, std::string_view consequence) {
    if (static_cast<bool>(error) == failing) return;
    failing = static_cast<bool>(error);
    const std::string named = "otbor-logger: " + std::string(what) + " " + file.string();
    say_(failing ? named + " не записывается (" + SystemErrorText(error) + ")" + std::string(consequence)
                 : named + " снова записывается");
}

void OperatorReports::ConvertedTogether(int errorNumber) {
    const bool refused = errorNumber != 0;
    if (refused == convertRefused_) return;
    convertRefused_ = refused;
    if (refused) {
        say_("otbor-logger: шина 1-wire не запускает измерение всех датчиков разом (therm_bulk_read: " +
             SystemErrorText(errorNumber) + "); датчики читаются по очереди, до 750 мс каждый");
    } else {
        say_("otbor-logger: шина 1-wire снова измеряет все датчики разом");
    }
}

}  // namespace otbor::logger
