#include "report/report_files.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "devices/system_error_text.h"
#include "report/chart_file.h"
#include "report/csv_table.h"
#include "report/report_chart.h"
#include "report/report_rows.h"
#include "report/run_title.h"
#include "report/skipped_lines.h"
#include "report/time_range.h"
#include "storage/durable_directory.h"
#include "storage/log_file.h"

namespace otbor {
namespace {

void Tell(const std::string& problem) { std::fputs(("otbor-report: " + problem + "\n").c_str(), stderr); }

// Empty when the log cannot be read; then the reason has been told.
std::optional<LogReader> ReadLog(const std::filesystem::path& log) {
    std::variant<LogReader, std::string> read = ReadLogFile(log);
    if (auto* problem = std::get_if<std::string>(&read)) {
        Tell(*problem);
        return std::nullopt;
    }
    return std::move(std::get<LogReader>(read));
}

std::string NoRecordsText(const ReportOptions& options, const std::string& consequence) {
    return "в журнале " + options.log.string() + " нет записей за выбранное время: " + consequence;
}

bool WriteCsv(const ReportOptions& options, const LogReader& reader, const std::vector<ReportRow>& rows) {
    const std::vector<ReportRow> inRange = RowsInRange(rows, options.range);
    if (inRange.empty()) {
        Tell(NoRecordsText(options, "таблица не записана"));
        return false;
    }
    const std::filesystem::path& file = *options.csv;
    DurableDirectory directory(file.has_parent_path() ? file.parent_path() : ".");
    const std::string table = CsvTable(reader.Records(), inRange, options.csvForm, reader.Events());
    if (const std::error_code error = directory.Replace(file.filename().string(), table)) {
        Tell("не удалось записать таблицу в " + file.string() + ": " + SystemErrorText(error.value()));
        return false;
    }
    return true;
}

bool WriteChart(const ReportOptions& options, const LogReader& reader, const std::vector<ReportRow>& rows) {
    const std::vector<ReportRow> run = LatestRunInRange(rows, options.range);
    if (run.empty()) {
        Tell(NoRecordsText(options, "график не записан"));
        return false;
    }
    ReportChart chart;
    ChartExtras extras;
    extras.events = ChartEventsOfRun(reader, rows, run, options.range);
    chart.Show(reader.Records(), run, QString::fromStdString(RunTitle(options.log.filename().string(), run)), extras);
    if (const std::optional<std::string> problem = WriteChartFile(chart, *options.chart)) {
        Tell(*problem);
        return false;
    }
    return true;
}

}  // namespace

int WriteReportFiles(const ReportOptions& options) {
    const std::optional<LogReader> reader = ReadLog(options.log);
    if (!reader) return 1;
    if (reader->SkippedLines() > 0)
        std::fputs(SkippedLinesText(options.log, reader->SkippedLines()).c_str(), stderr);

    const std::vector<ReportRow> rows = BuildReportRows(reader->Records(), reader->Events());
    bool written = true;
    if (options.csv) written = WriteCsv(options, *reader, rows) && written;
    if (options.chart) written = WriteChart(options, *reader, rows) && written;
    return written ? 0 : 1;
}

}  // namespace otbor
