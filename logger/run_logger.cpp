#include "logger/run_logger.h"

#include "controller/pressure_file.h"
#include "logger/line_schedule.h"
#include "logger/probe_reader.h"
#include "logger/sensor_file_appender.h"
#include "logger/sensor_line_format.h"

namespace otbor::logger {
namespace {

void KeepPressure(const Barometer& barometer, const std::filesystem::path& sensorFile,
                  LoggerClock& clock, OperatorReports& reports) {
    const BarometerReading reading = ReadBarometer(barometer);
    reports.Pressure(barometer, reading);
    if (!reading.Valid()) return;
    const std::filesystem::path file = PressureFileBeside(sensorFile);
    reports.PressureWritten(file, ReplacePressureFile(file, {reading.hectopascals, clock.UtcSeconds()}));
}

}  // namespace

void RunLogger(const LoggerSettings& settings, SensorBus& bus, LoggerClock& clock,
               OperatorReports& reports) {
    ProbeReader reader(bus, settings.probes);
    LineSchedule schedule(clock.Now(), settings.interval);
    do {
        const TimeOfDay time = clock.LocalTimeOfDay();
        const std::vector<SensorReading> readings = reader.ReadAll();
        reports.ConvertedTogether(reader.ConvertError());
        LineReadings line;
        for (std::size_t i = 0; i < readings.size(); ++i) {
            const Probe& probe = settings.probes[i];
            reports.Reading(probe, readings[i]);
            if (readings[i].Valid()) line[static_cast<std::size_t>(probe.role)] = readings[i].milliCelsius;
        }
        reports.LineWritten(settings.sensorFile, AppendLine(settings.sensorFile, FormatSensorLine(time, line)));
        if (settings.barometer) KeepPressure(*settings.barometer, settings.sensorFile, clock, reports);
    } while (clock.WaitUntil(schedule.NextDue(clock.Now())));
}

}  // namespace otbor::logger
