#pragma once

#include <string>
#include <vector>

#include "report/report_rows.h"
#include "storage/log_reader.h"

namespace otbor {

// The rows as a spreadsheet reads them: UTF-8 with a byte order mark, a header row of
// Russian column names, fields quoted as RFC 4180 has it (a note keeps its line breaks,
// as CR LF), records ended by CR LF, numbers with ".".
std::string CsvTable(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows);

// The wording of a closed valve, as the table and the chart show it.
const char* ClosureText(Closure closure);

}  // namespace otbor
