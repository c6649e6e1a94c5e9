#include "controller/timed_value_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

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
std::string ReadingLine(const TimedValue& reading) {
    char number[400];  // the fixed form of any double
    char* end = std::to_chars(number, number + sizeof number, reading.value,
                              std::chars_format::fixed, 2)
                    .ptr;
    return std::string(number, end) + ' ' + std::to_string(reading.utcSeconds) + '\n';
}

bool ReadLine(std::string_view text, TimedValue& reading) {
    if (!ReadNumber(text, reading.value) || !text.starts_with(' ')) return false;
    text.remove_prefix(1);
    return ReadNumber(text, reading.utcSeconds) && text == "\n" && std::isfinite(reading.value);
}

}  // namespace

TimedValueRead ReadTimedValueFile(const std::filesystem::path& file) {
    using File = TimedValueRead::File;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return {error ? File::kMalformed : File::kMissing, {}};
    std::ifstream input(file, std::ios::binary);
    std::string content(kLongestFile + 1, '\0');
    input.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(input.gcount()));
    TimedValueRead read{File::kRead, {}};
    if (content.size() > kLongestFile || !content.ends_with('\n') || !ReadLine(content, read.reading)) {
        return {File::kMalformed, {}};
    }
    return read;
}

int ReplaceTimedValueFile(const std::filesystem::path& file, const TimedValue& reading) {
    const std::string line = ReadingLine(reading);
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
