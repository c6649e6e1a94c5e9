#include "logger/iio_barometers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "common/small_file.h"
#include "controller/pressure_file.h"

namespace otbor::logger {
namespace {

constexpr char kPressureFile[] = "in_pressure_input";
constexpr double kHectopascalsPerKilopascal = 10;

// A sysfs attribute gives the size of a page as its own, up to 64 KiB on some machines;
// whatever else stands in an IIO tree (a pipe, a device) is never opened.
constexpr std::size_t kAttributeBound = kSmallFileBound;

std::string FirstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string FirstLine(const std::filesystem::path& file) {
    return FirstLineOf(ReadSmallFile(file, kAttributeBound, Links::kFollow).text);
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
    const SmallFile read = ReadSmallFile(barometer.folder / kPressureFile, kAttributeBound, Links::kFollow);
    if (!read.Read()) {
        reading.fault = read.Missing() ? BarometerReading::Fault::kMissing : BarometerReading::Fault::kUnreadable;
        reading.unreadable = read.Refusal();
        return reading;
    }
    const std::string text = FirstLineOf(read.text);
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
        return "не читается: " + reading.unreadable;
    case BarometerReading::Fault::kMalformed: return "непонятное показание";
    case BarometerReading::Fault::kOutOfRange:
        return ShownPressure(reading.hectopascals) + " гПа — вне 800…1100 гПа, не записано";
    }
    return "";
}

}  // namespace otbor::logger
