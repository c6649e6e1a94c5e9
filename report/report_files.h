#pragma once

#include "report/report_command_line.h"

namespace otbor {

// Reads the whole log once and writes the CSV table and the chart that `options` ask
// for. Problems go to stderr in Russian; returns the exit status.
int WriteReportFiles(const ReportOptions& options);

}  // namespace otbor
