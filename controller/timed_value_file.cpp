#include "controller/timed_value_file.h"

#include <charconv>
#include <cmath>
#include <string_view>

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
std::string ReadingLine(const TimedValue& reading) {
    char number[400];  // the fixed form of any double
    char* end = std::to_chars(number, number + sizeof number, reading.value, std::chars_format::fixed, 2).ptr;
    return std::string(number, end) + ' ' + std::to_string(reading.utcSeconds) + '\n';
}

bool ReadLine(std::string_view text, TimedValue& reading) {
    if (!text.ends_with('\n') || !ReadNumber(text, reading.value) || !text.starts_with(' ')) return false;
    text.remove_prefix(1);
    return ReadNumber(text, reading.utcSeconds) && text == "\n" && std::isfinite(reading.value) &&
           IsPlausibleReadingTime(reading.utcSeconds);
}

}  // namespace

TimedValueRead ReadTimedValueFile(const std::filesystem::path& file, std::string* refusal) {
    using File = TimedValueRead::File;
    const SmallFile read = ReadSmallFile(file, kTimedValueFileBound, Links::kFollow);
    if (refusal != nullptr) *refusal = read.Refusal();
    if (read.Missing()) return {File::kMissing, {}};
    TimedValueRead timed{File::kRead, {}};
    if (!read.Read() || !ReadLine(read.text, timed.reading)) return {File::kMalformed, {}};
    return timed;
}

int ReplaceTimedValueFile(const std::filesystem::path& file, const TimedValue& reading) {
    return ReplaceFile(file, ReadingLine(reading), Durability::kUnflushed).value();
}

}  // namespace otbor
