#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_rows.h"

namespace otbor {

// A stretch of operating time, in seconds from the start of a run.
struct TimeRange {
    double from = 0;
    double to = std::numeric_limits<double>::infinity();

    bool Contains(double seconds) const { return seconds >= from && seconds <= to; }
};

// "hh:mm:ss" of operating time, the hours going on past 24 ("30:00:00"); "h:mm" and
// "hh" alone are read too. Nothing for any other text.
std::optional<double> ReadOperatingTime(std::string_view text);

// The operating time as "hh:mm:ss", the hours going on past 24, rounded to the second.
std::string OperatingTimeText(double seconds);

// The rows inside `range`, of every run.
std::vector<ReportRow> RowsInRange(const std::vector<ReportRow>& rows, const TimeRange& range);

// The runs that have rows inside `range`, in their order.
std::vector<int> RunsInRange(const std::vector<ReportRow>& rows, const TimeRange& range);

// The rows of `run` inside `range`.
std::vector<ReportRow> RunInRange(const std::vector<ReportRow>& rows, int run, const TimeRange& range);

// The rows of the latest run that has rows inside `range`, those rows only.
std::vector<ReportRow> LatestRunInRange(const std::vector<ReportRow>& rows, const TimeRange& range);

}  // namespace otbor
