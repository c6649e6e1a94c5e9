#include "report/read_out.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "report/csv_table.h"
#include "report/readable_text.h"
#include "report/time_range.h"

namespace otbor {
namespace {

QString Degrees(const std::optional<double>& reading) {
    return reading ? QString::number(*reading, 'f', 3) + " °C" : QString("нет показаний");
}

// The operator's threshold, or the corrected one with the operator's beside it.
QString PackingThreshold(const LogEntry& record, const ReportRow& row) {
    const QString set = QString::number(record.packingThreshold, 'f', 1);
    if (row.packingThreshold == record.packingThreshold) return set;
    return QString::number(row.packingThreshold, 'f', 2) + " (" + set + " с поправкой на давление)";
}

}  // namespace

const ReportRow* NearestRow(const std::vector<ReportRow>& rows, double seconds) {
    if (rows.empty()) return nullptr;
    const auto after = std::lower_bound(rows.begin(), rows.end(), seconds,
                                        [](const ReportRow& row, double time) { return row.seconds < time; });
    if (after == rows.begin()) return &*after;
    if (after == rows.end()) return &rows.back();
    const auto before = std::prev(after);
    return seconds - before->seconds <= after->seconds - seconds ? &*before : &*after;
}

QString ReadOutText(const LogEntry& record, const ReportRow& row, const std::vector<const ChartEvent*>& nearby) {
    QStringList lines;
    lines << QString("Прогон %1, время работы %2").arg(row.run).arg(QString::fromStdString(OperatingTimeText(row.seconds)));
    if (!record.third) {
        lines << "Показаний ещё нет: запись при запуске";
    } else {
        lines << QString("T(2) насадка %1, порог %2, допуск %3")
                     .arg(Degrees(record.PackingReading()))
                     .arg(PackingThreshold(record, row))
                     .arg(QString::number(record.tolerance, 'f', 1));
        lines << QString("T(1) дефлегматор %1, порог %2")
                     .arg(Degrees(record.DephlegmatorReading()))
                     .arg(QString::number(record.dephlegmatorThreshold, 'f', 1));
    }
    if (row.shutUntilNext)
        lines << "Клапан закрыт до следующей записи";
    else if (row.openTimePerPeriod)
        lines << QString("Открытие за период %1 мс").arg(*row.openTimePerPeriod, 0, 'f', 0);
    if (row.shutFrom) {
        lines << QString("Клапан закрыт с %1: %2")
                     .arg(QString::fromStdString(OperatingTimeText(*row.shutFrom)), ClosureText(Closure::HeaterStopped));
    }
    if (row.closure != Closure::None) lines << QString("Клапан закрыт: ") + ClosureText(row.closure);
    QString volume = QString("Объем всего %1 мл").arg(record.totalVolume, 0, 'f', 2);
    if (row.takeOffRate) volume += QString(", скорость %1 мл/ч").arg(*row.takeOffRate, 0, 'f', 1);
    lines << volume;
    if (!record.note.empty()) lines << "Заметка: " + QString::fromStdString(ReadableText(record.note)).simplified();
    for (const ChartEvent* event : nearby) lines << "⚑ " + event->label + ": " + event->text;
    return lines.join('\n');
}

}  // namespace otbor
