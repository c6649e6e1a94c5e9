#include "report/csv_table.h"

#include <algorithm>
#include <optional>

#include "controller/text_forms.h"
#include "report/event_label.h"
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
    "События программы",
    "Стадия прогона",
};

class Table {
public:
    explicit Table(CsvForm form)
        : separator_(form == CsvForm::Russian ? ';' : ','), decimalPoint_(form == CsvForm::Russian ? ',' : '.') {}

    std::string Number(double value) const {
        std::string number = ExactText(value);
        std::replace(number.begin(), number.end(), '.', decimalPoint_);
        return number;
    }
    std::string Number(const std::optional<double>& value) const { return value ? Number(*value) : ""; }
    std::string Rounded(const std::optional<double>& value, int decimals) const {
        return value ? Number(RoundHalfEven(*value, decimals)) : "";
    }

    void AppendRow(const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) text_ += separator_;
            text_ += Field(fields[i]);
        }
        text_ += kRecordEnd;
    }

    std::string Text() && { return std::move(text_); }

private:
    // Quoted when it holds the separator, a quote or a line break; a quote doubled inside.
    std::string Field(const std::string& text) const {
        if (text.find_first_of(std::string{separator_, '"', '\r', '\n'}) == std::string::npos) return text;
        std::string quoted = "\"";
        for (const char c : text) {
            if (c == '"') quoted += '"';
            if (c == '\n') quoted += '\r';
            quoted += c;
        }
        return quoted + '"';
    }

    char separator_;
    char decimalPoint_;
    std::string text_ = kByteOrderMark;
};

// Each record's events, one a line: "01:02:30 перегрев дефлегматора: Дефлегматор 85.000 °C …".
std::vector<std::string> EventsByRecord(std::size_t records, const std::vector<LogEvent>& events) {
    std::vector<std::string> texts(records);
    if (records == 0) return texts;
    for (const LogEvent& event : events) {
        std::string& text = texts[std::min(event.recordsBefore, records - 1)];
        if (!text.empty()) text += '\n';
        if (!event.operatingTime.empty()) text += event.operatingTime + " ";
        text += EventLabel(event).toStdString() + ": " + ReadableText(event.text);
    }
    return texts;
}

}  // namespace

const char* ClosureText(Closure closure) {
    switch (closure) {
        case Closure::None: return "";
        case Closure::DephlegmatorAbove: return "дефлегматор выше порога";
        case Closure::CoolingFailed: return "отказ охлаждения";
        case Closure::NoSensorData: return "нет данных датчиков";
        case Closure::HeaterStopped: return "нагрев выключен";
        case Closure::WarmUpWait: return "ожидание прогрева";
        case Closure::PackingAbove: return "насадка выше порога и допуска";
        case Closure::ProgramHeld: return "прогон держит клапан закрытым";
    }
    return "";
}

std::string CsvTable(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows, CsvForm form,
                     const std::vector<LogEvent>& events) {
    Table table(form);
    table.AppendRow(std::vector<std::string>(std::begin(kColumns), std::end(kColumns)));
    const std::vector<std::string> eventTexts = EventsByRecord(records.size(), events);
    for (const ReportRow& row : rows) {
        const LogEntry& r = records[row.record];
        table.AppendRow({
            std::to_string(row.run),
            OperatingTimeText(row.seconds),
            table.Rounded(row.seconds / 3600, kHourDecimals),
            table.Number(r.DephlegmatorReading()),
            table.Number(r.dephlegmatorThreshold),
            table.Number(r.PackingReading()),
            table.Number(r.packingThreshold),
            table.Number(r.tolerance),
            table.Number(r.third),
            table.Number(r.openTimePerCycle),
            row.periodsPerCycle ? std::to_string(*row.periodsPerCycle) : "",
            table.Number(row.openTimePerPeriod),
            table.Number(row.volumeSincePrevious),
            table.Number(r.totalVolume),
            table.Rounded(row.takeOffRate, kRateDecimals),
            ClosureText(row.closure),
            ReadableText(r.note),
            eventTexts[row.record],
            row.stage,
        });
    }
    return std::move(table).Text();
}

}  // namespace otbor
