#pragma once

#include <QString>

#include <vector>

#include "report/report_rows.h"
#include "report/time_range.h"
#include "storage/log_reader.h"

namespace otbor {

// The few words that name an event on the chart and in the table; a kind of a newer
// version goes by its own word.
QString EventLabel(const LogEvent& event);

// One of the program's events as the chart marks it.
struct ChartEvent {
    double seconds;  // operating time of the run
    QString label;   // a few words
    QString text;    // the program's own text
};

// The events of the run that `shown` (rows of `rows`) holds, inside `range`.
std::vector<ChartEvent> ChartEventsOfRun(const LogReader& reader, const std::vector<ReportRow>& rows,
                                         const std::vector<ReportRow>& shown, const TimeRange& range);

}  // namespace otbor
