#pragma once

#include <string>
#include <vector>

#include "report/report_rows.h"
#include "storage/log_reader.h"

namespace otbor {

enum class CsvForm {
    // What a spreadsheet under Russian settings opens as columns by a double click:
    // fields separated by ";", numbers with a decimal comma.
    Russian,
    // Fields separated by ",", numbers with ".": the form scripts read.
    Scripts,
};

// The rows as a spreadsheet reads them: UTF-8 with a byte order mark, a header row of
// Russian column names, fields quoted as RFC 4180 has it (a note keeps its line breaks,
// as CR LF), records ended by CR LF. The program's events go with the first record
// after them (the last record, for those after it), in the last column.
std::string CsvTable(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows,
                     CsvForm form = CsvForm::Russian, const std::vector<LogEvent>& events = {});

// The wording of a closed valve, as the table and the chart show it.
const char* ClosureText(Closure closure);

}  // namespace otbor
