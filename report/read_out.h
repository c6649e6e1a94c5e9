#pragma once

#include <QString>

#include <vector>

#include "report/report_chart.h"
#include "report/report_rows.h"
#include "storage/log_reader.h"

namespace otbor {

// The row of `rows` (in the order of time) nearest to `seconds`; none when empty.
const ReportRow* NearestRow(const std::vector<ReportRow>& rows, double seconds);

// What the read-out under the pointer says of a record: its time and values, the
// reason the valve was shut, and the events near the pointer.
QString ReadOutText(const LogEntry& record, const ReportRow& row, const std::vector<const ChartEvent*>& nearby);

}  // namespace otbor
