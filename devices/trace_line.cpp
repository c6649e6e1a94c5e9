#include "devices/trace_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace otbor {
namespace {

// Seconds before the point: enough for any run (31 years), and few enough that the
// microseconds stay exact and every duration made of them is in range.
constexpr std::size_t kMostSecondDigits = 9;
constexpr std::size_t kFractionDigits = 6;
constexpr std::size_t kMostValueDigits = 3;

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Digits only, between 1 and `most` of them.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most || !AllDigits(text)) return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "-12.345678": an optional minus, whole seconds, a point and exactly six decimals.
std::optional<std::int64_t> Microseconds(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return std::nullopt;
    const auto seconds = Digits(text.substr(0, point), kMostSecondDigits);
    const std::string_view fraction = text.substr(point + 1);
    const auto micros = Digits(fraction, kFractionDigits);
    if (!seconds || !micros || fraction.size() != kFractionDigits) return std::nullopt;
    const std::int64_t magnitude = *seconds * 1'000'000 + *micros;
    return negative ? -magnitude : magnitude;
}

}  // namespace

// Only the shape TraceOutput writes: a number reader would also take "nan", "1e300" or
// ".5", and their durations are no trace's.
std::optional<TraceLine> ParseTraceLine(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto micros = Microseconds(line.substr(0, blank));
    const auto value = Digits(line.substr(blank + 1), kMostValueDigits);
    if (!micros || !value || *value > 255) return std::nullopt;
    return TraceLine{static_cast<double>(*micros) / 1e6, static_cast<std::uint8_t>(*value)};
}

}  // namespace otbor
