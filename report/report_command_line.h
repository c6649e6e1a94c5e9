#pragma once

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "common/command_line_text.h"
#include "report/csv_table.h"
#include "report/time_range.h"

namespace otbor {

struct ReportOptions {
    std::filesystem::path log;  // "mylog.log" in the working directory unless named or --dir
    std::optional<std::filesystem::path> csv;
    CsvForm csvForm = CsvForm::Russian;
    std::optional<std::filesystem::path> chart;
    TimeRange range;

    // Files only: no window is opened.
    bool WritesFiles() const { return csv || chart; }
};

// Reads `otbor-report [LOG | --dir DIR] [--csv FILE [--csv-for-scripts]] [--chart FILE] [--from TIME]
// [--to TIME]`;
// --dir names the folder of the controller's files, "~" first being the home directory.
std::variant<ReportOptions, EarlyExit> ParseReportCommandLine(const QStringList& arguments);

}  // namespace otbor
