#pragma once

#include <string>
#include <vector>

#include "report/report_rows.h"

namespace otbor {

// The chart's heading: the log, the run and the stretch of operating time it shows.
std::string RunTitle(const std::string& logName, const std::vector<ReportRow>& rows);

}  // namespace otbor
