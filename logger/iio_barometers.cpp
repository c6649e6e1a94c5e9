#include "logger/iio_barometers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string_view>

#include "controller/pressure_file.h"
#include "devices/system_error_text.h"

namespace otbor::logger {
namespace {

constexpr char kPressureFile[] = "in_pressure_input";
constexpr double kHectopascalsPerKilopascal = 10;

std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream input(file);
    std::string line;
    std::getline(input, line);
    return line;
}

bool HasPressure(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_regular_file(folder / kPressureFile, error);
}

std::string ShownPressure(double hectopascals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, hectopascals,
                                      std::chars_format::fixed, 1);
    return result.ec == std::errc() ? std::string(text, result.ptr) : "?";
}

}  // namespace

std::vector<Barometer> IioDevices::Barometers() const {
    std::vector<Barometer> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
        if (HasPressure(entry.path())) found.push_back({entry.path(), FirstLine(entry.path() / "name")});
    }
    std::sort(found.begin(), found.end(),
              [](const Barometer& a, const Barometer& b) { return a.folder < b.folder; });
    return found;
}

std::variant<Barometer, std::string> IioDevices::Find(const std::string& nameOrPath) const {
    if (nameOrPath.find('/') != std::string::npos) {
        const std::filesystem::path folder(nameOrPath);
        if (HasPressure(folder)) return Barometer{folder, FirstLine(folder / "name")};
        return "в " + nameOrPath + " нет " + kPressureFile + ": это не барометр IIO";
    }
    const std::vector<Barometer> all = Barometers();
    const auto named = std::find_if(all.begin(), all.end(),
                                    [&](const Barometer& b) { return b.name == nameOrPath; });
    if (named != all.end()) return *named;
    std::string there;
    for (const Barometer& b : all) there += (there.empty() ? "" : ", ") + b.name;
    return "нет барометра " + nameOrPath + " в " + directory_.string() + "; " +
           (there.empty() ? "барометров там нет" : "там есть: " + there);
}

BarometerReading ReadBarometer(const Barometer& barometer) {
    BarometerReading reading;
    std::ifstream input(barometer.folder / kPressureFile);
    if (!input) {
        reading.errorNumber = errno;
        reading.fault = errno == ENOENT ? BarometerReading::Fault::kMissing
                                        : BarometerReading::Fault::kUnreadable;
        return reading;
    }
    std::string text;
    if (!std::getline(input, text)) {
        reading.errorNumber = errno != 0 ? errno : EIO;
        reading.fault = BarometerReading::Fault::kUnreadable;
        return reading;
    }
    double kilopascals = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kilopascals);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(kilopascals)) {
        reading.fault = BarometerReading::Fault::kMalformed;
        return reading;
    }
    reading.hectopascals = kilopascals * kHectopascalsPerKilopascal;
    if (!IsPlausiblePressure(reading.hectopascals)) {
        reading.fault = BarometerReading::Fault::kOutOfRange;
    }
    return reading;
}

std::string BarometerFaultText(const BarometerReading& reading) {
    switch (reading.fault) {
    case BarometerReading::Fault::kNone: return ShownPressure(reading.hectopascals) + " гПа";
    case BarometerReading::Fault::kMissing: return "барометр пропал";
    case BarometerReading::Fault::kUnreadable:
        return "не читается: " + SystemErrorText(reading.errorNumber);
    case BarometerReading::Fault::kMalformed: return "непонятное показание";
    case BarometerReading::Fault::kOutOfRange:
        return ShownPressure(reading.hectopascals) + " гПа — вне 800…1100 гПа, не записано";
    }
    return "";
}

}  // namespace otbor::logger
