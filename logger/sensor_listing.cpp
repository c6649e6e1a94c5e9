#include "logger/sensor_listing.h"

#include "logger/power_on_guard.h"
#include "logger/probe_reader.h"

namespace otbor::logger {

std::string SensorListing(SensorBus& bus, const std::vector<std::string>& ids) {
    if (ids.empty()) return "Датчиков не найдено.\n";
    bus.ConvertTogether(ids);
    std::string text;
    for (const std::string& id : ids) {
        // A first reading, as the logger's own would be: 85.000 °C does not count yet.
        const SensorReading reading = PowerOnGuard().Check(ReadSensor(bus, id));
        text += id + "  " +
                (reading.Valid() ? CelsiusText(reading.milliCelsius) + " °C" : "нет показаний: " + FaultText(reading)) +
                "\n";
    }
    return text;
}

std::string BarometerListing(const std::vector<Barometer>& barometers) {
    std::string text;
    for (const Barometer& barometer : barometers) {
        const BarometerReading reading = ReadBarometer(barometer);
        text += "барометр " + barometer.name + "  " + barometer.folder.string() + "  " +
                (reading.Valid() ? "" : "нет давления: ") + BarometerFaultText(reading) + "\n";
    }
    return text;
}

}  // namespace otbor::logger
