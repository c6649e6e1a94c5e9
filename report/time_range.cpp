#include "report/time_range.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace otbor {
namespace {

// A non-negative whole number of at most `maxDigits` digits, the whole text.
std::optional<long> ReadWhole(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits || text[0] < '0' || text[0] > '9') return std::nullopt;
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> ReadOperatingTime(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    const std::optional<long> hours = ReadWhole(parts[0], 6);
    if (!hours) return std::nullopt;
    double seconds = static_cast<double>(*hours) * 3600;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::optional<long> value = ReadWhole(parts[i], 2);
        if (!value || parts[i].size() != 2 || *value > 59) return std::nullopt;
        seconds += static_cast<double>(*value) * (i == 1 ? 60 : 1);
    }
    return seconds;
}

std::string OperatingTimeText(double seconds) {
    const long long whole = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

std::vector<ReportRow> RowsInRange(const std::vector<ReportRow>& rows, const TimeRange& range) {
    std::vector<ReportRow> inside;
    for (const ReportRow& row : rows) {
        if (range.Contains(row.seconds)) inside.push_back(row);
    }
    return inside;
}

std::vector<int> RunsInRange(const std::vector<ReportRow>& rows, const TimeRange& range) {
    std::vector<int> runs;
    for (const ReportRow& row : rows) {
        if (range.Contains(row.seconds) && (runs.empty() || runs.back() != row.run)) runs.push_back(row.run);
    }
    return runs;
}

std::vector<ReportRow> RunInRange(const std::vector<ReportRow>& rows, int run, const TimeRange& range) {
    std::vector<ReportRow> inside;
    for (const ReportRow& row : rows) {
        if (row.run == run && range.Contains(row.seconds)) inside.push_back(row);
    }
    return inside;
}

// The window runs this for every record that arrives: only the latest run is copied.
std::vector<ReportRow> LatestRunInRange(const std::vector<ReportRow>& rows, const TimeRange& range) {
    const auto last = std::find_if(rows.rbegin(), rows.rend(),
                                   [&range](const ReportRow& row) { return range.Contains(row.seconds); });
    if (last == rows.rend()) return {};
    const int latest = last->run;
    const auto first = std::find_if(last, rows.rend(), [latest](const ReportRow& row) { return row.run != latest; });
    std::vector<ReportRow> inside;
    inside.reserve(static_cast<std::size_t>(first - last));
    for (auto row = first.base(); row != last.base(); ++row) {
        if (range.Contains(row->seconds)) inside.push_back(*row);
    }
    return inside;
}

}  // namespace otbor
