#include "logger/run_logger.h"

#include "logger/line_schedule.h"
#include "logger/probe_reader.h"
#include "logger/sensor_file_appender.h"
#include "logger/sensor_line_format.h"

namespace otbor::logger {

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
    } while (clock.WaitUntil(schedule.NextDue(clock.Now())));
}

}  // namespace otbor::logger
