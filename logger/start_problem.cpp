#include "logger/start_problem.h"

#include <algorithm>
#include <vector>

#include "devices/system_error_text.h"
#include "logger/sensor_file_appender.h"

namespace otbor::logger {
namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::optional<std::string> MissingProbes(const LoggerSettings& settings, const W1Devices& devices,
                                         const std::vector<std::string>& found) {
    std::vector<std::string> missing;
    for (const Probe& probe : settings.probes) {
        if (std::find(found.begin(), found.end(), probe.id) == found.end()) {
            missing.push_back(probe.id + " (" + RoleName(probe.role) + ")");
        }
    }
    if (missing.empty()) return std::nullopt;
    const std::string there = found.empty() ? "датчиков там нет" : "там есть: " + Joined(found);
    return (missing.size() == 1 ? "нет датчика " : "нет датчиков ") + Joined(missing) + " в " +
           devices.Directory().string() + "; " + there;
}

}  // namespace

std::string W1DirectoryProblem(const W1Devices& devices, int errorNumber) {
    return "не открывается каталог 1-wire " + devices.Directory().string() + " (" + SystemErrorText(errorNumber) +
           "); загружены ли модули w1_therm и w1-gpio или ds2490?";
}

std::optional<std::string> StartProblem(const LoggerSettings& settings, const W1Devices& devices) {
    const SensorList found = devices.Sensors();
    if (found.errorNumber != 0) return W1DirectoryProblem(devices, found.errorNumber);
    if (std::optional<std::string> missing = MissingProbes(settings, devices, found.ids)) return missing;
    if (const std::error_code error = CheckAppendable(settings.sensorFile)) {
        return "файл датчиков " + settings.sensorFile.string() + " не записывается: " + SystemErrorText(error);
    }
    return std::nullopt;
}

}  // namespace otbor::logger
