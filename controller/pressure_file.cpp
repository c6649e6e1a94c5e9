#include "controller/pressure_file.h"

#include <charconv>
#include <cmath>
#include <string>

#include "common/file_replacement.h"
#include "common/small_file.h"
#include "controller/reading_time.h"

namespace otbor {
namespace {

template <typename Number>
bool ReadNumber(std::string_view& text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// to_chars, unlike printf, writes a point whatever the locale.
std::string PressureLine(const PressureReading& reading) {
    char number[400];  // the fixed form of any double
    char* end = std::to_chars(number, number + sizeof number, reading.hectopascals,
                              std::chars_format::fixed, 2)
                    .ptr;
    return std::string(number, end) + ' ' + std::to_string(reading.utcSeconds) + '\n';
}

}  // namespace

std::filesystem::path PressureFileBeside(const std::filesystem::path& sensorFile) {
    return sensorFile.parent_path() / kPressureFileName;
}

std::optional<PressureReading> ReadPressureFile(const std::filesystem::path& file,
                                               std::string* refusal) {
    const SmallFile read = ReadSmallFile(file, kPressureFileBound, Links::kFollow);
    if (refusal != nullptr) *refusal = read.Refusal();
    if (!read.text.ends_with('\n')) return std::nullopt;

    std::string_view text(read.text);
    PressureReading reading;
    if (!ReadNumber(text, reading.hectopascals) || !text.starts_with(' ')) return std::nullopt;
    text.remove_prefix(1);
    if (!ReadNumber(text, reading.utcSeconds) || text != "\n") return std::nullopt;
    if (!std::isfinite(reading.hectopascals) || !IsPlausibleReadingTime(reading.utcSeconds)) {
        return std::nullopt;
    }
    return reading;
}

int ReplacePressureFile(const std::filesystem::path& file, const PressureReading& reading) {
    return ReplaceFile(file, PressureLine(reading), Durability::kUnflushed).value();
}

}  // namespace otbor
