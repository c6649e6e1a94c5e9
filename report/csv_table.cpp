#include "report/csv_table.h"

#include <charconv>
#include <optional>

#include "controller/text_forms.h"
#include "report/readable_text.h"
#include "report/time_range.h"

namespace otbor {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kRecordEnd[] = "\r\n";
constexpr int kHourDecimals = 5;  // a second is 0.00028 h
constexpr int kRateDecimals = 1;  // as the controller shows its rates

constexpr const char* kColumns[] = {
    "Прогон",
    "Время работы",
    "Часов от начала",
    "T(1) дефлегматор, °C",
    "T2(1) порог дефлегматора, °C",
    "T(2) насадка, °C",
    "T2(2) порог насадки, °C",
    "T2(3) допуск, °C",
    "T3, °C",
    "Открытие за цикл T2(0)×otkr, мс",
    "Периодов в цикле",
    "Открытие за период, мс",
    "Объем с прошлой записи, мл",
    "Объем всего, мл",
    "Скорость отбора, мл/ч",
    "Клапан закрыт",
    "Заметка",
};

// The shortest text that reads back as the same double.
std::string Number(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string Number(const std::optional<double>& value) { return value ? Number(*value) : ""; }

std::string Rounded(const std::optional<double>& value, int decimals) {
    return value ? Number(RoundHalfEven(*value, decimals)) : "";
}

// Quoted when it holds a comma, a quote or a line break; a quote doubled inside.
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        if (c == '\n') quoted += '\r';
        quoted += c;
    }
    return quoted + '"';
}

void AppendRow(std::string& table, const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) table += ',';
        table += Field(fields[i]);
    }
    table += kRecordEnd;
}

}  // namespace

const char* ClosureText(Closure closure) {
    switch (closure) {
        case Closure::None: return "";
        case Closure::DephlegmatorAbove: return "дефлегматор выше порога";
        case Closure::NoSensorData: return "нет данных датчиков";
    }
    return "";
}

std::string CsvTable(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows) {
    std::string table = kByteOrderMark;
    AppendRow(table, std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
    for (const ReportRow& row : rows) {
        const LogEntry& r = records[row.record];
        AppendRow(table, {
                             std::to_string(row.run),
                             OperatingTimeText(row.seconds),
                             Rounded(row.seconds / 3600, kHourDecimals),
                             Number(r.dephlegmator),
                             Number(r.dephlegmatorThreshold),
                             Number(r.packing),
                             Number(r.packingThreshold),
                             Number(r.tolerance),
                             Number(r.third),
                             Number(r.openTimePerCycle),
                             row.periodsPerCycle ? std::to_string(*row.periodsPerCycle) : "",
                             Number(row.openTimePerPeriod),
                             Number(row.volumeSincePrevious),
                             Number(r.totalVolume),
                             Rounded(row.takeOffRate, kRateDecimals),
                             ClosureText(row.closure),
                             ReadableText(r.note),
                         });
    }
    return table;
}

}  // namespace otbor
