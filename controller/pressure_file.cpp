#include "controller/pressure_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "controller/reading_time.h"

namespace otbor {
namespace {

constexpr std::size_t kLongestFile = 64;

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

std::optional<PressureReading> ReadPressureFile(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::string content(kLongestFile + 1, '\0');
    input.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(input.gcount()));
    if (content.size() > kLongestFile || !content.ends_with('\n')) return std::nullopt;

    std::string_view text(content);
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
    const std::string line = PressureLine(reading);
    std::filesystem::path fresh = file;
    fresh += ".tmp";
    std::FILE* out = std::fopen(fresh.c_str(), "we");
    if (out == nullptr) return errno;
    const bool written = std::fputs(line.c_str(), out) >= 0;
    const int writeError = written ? 0 : errno;
    if (std::fclose(out) != 0 && written) return errno;
    if (!written) return writeError;
    std::error_code error;
    std::filesystem::rename(fresh, file, error);
    return error.value();
}

}  // namespace otbor
