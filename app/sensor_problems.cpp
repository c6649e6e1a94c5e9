#include "app/sensor_problems.h"

#include <string>

#include "devices/system_error_text.h"
#include "storage/quoted_excerpt.h"

namespace otbor {
namespace {

// The short title of a cycle without data: the channels are named when the file had
// lines but not for every channel.
QString NoDataTitle(const SensorReport& report) {
    const bool fileGaveLines = report.file == SensorReport::File::kRead && report.lines > 0;
    if (fileGaveLines && report.dephlegmatorReadings > 0) {
        return QStringLiteral("Нет данных датчика насадки");
    }
    if (fileGaveLines && report.packingReadings > 0) {
        return QStringLiteral("Нет данных датчика дефлегматора");
    }
    return QStringLiteral("Нет данных датчиков");
}

std::string SensorsWithoutReadings(const SensorReport& report) {
    if (report.dephlegmatorReadings > 0) return "датчика насадки";
    if (report.packingReadings > 0) return "датчика дефлегматора";
    return "датчиков дефлегматора и насадки";
}

// What was wrong with the file, as the middle of a sentence.
std::string WhatWasWrong(const SensorReport& report) {
    const std::string path = report.path.string();
    switch (report.file) {
    case SensorReport::File::kMissing:
        return "файл датчиков " + path + " не найден";
    case SensorReport::File::kNotRegular:
        return path + " не обычный файл (а каталог, канал или устройство) и не читается";
    case SensorReport::File::kUnreadable:
        return "файл датчиков " + path + " не читается: " + SystemErrorText(report.error);
    case SensorReport::File::kRead:
        break;
    }
    if (report.lines == 0) return "в файле датчиков " + path + " нет новых строк";
    return "в файле датчиков " + path + " нет показаний выше 10 °C от " +
           SensorsWithoutReadings(report);
}

std::string KeptFileDetail(const SensorReport& report) {
    std::string detail = "Не удаётся удалить файл датчиков " + report.path.string() + ": " +
                         SystemErrorText(report.keptError) +
                         ". Каждая его строка учитывается один раз: в следующих циклах "
                         "читаются только дописанные строки.";
    if (report.positionError != 0) {
        detail += " Позиция чтения не сохранена в каталоге данных (" +
                  SystemErrorText(report.positionError) +
                  "): после перезапуска в числе отброшенных при запуске строк будут и уже учтённые "
                  "(дважды они не учитываются).";
    }
    return detail;
}

std::string ChannelName(SensorReport::CommaField::Channel channel) {
    using Channel = SensorReport::CommaField::Channel;
    switch (channel) {
    case Channel::kDephlegmator: return "дефлегматора";
    case Channel::kPacking: return "насадки";
    case Channel::kThird: return "третьего датчика";
    }
    return "";
}

std::string CommaFieldDetail(const SensorReport::CommaField& field, const std::string& path) {
    return "В файле датчиков " + path + " числа записаны с десятичной запятой, например в строке " +
           QuotedExcerpt(field.line) + " показание " + ChannelName(field.channel) +
           " — вероятно, " + field.meant +
           " °C. Такие показания не учитываются (прочитанное как целое, оно открыло бы клапан "
           "по неверной температуре). Регистратор пишет числа по правилам своего языка: "
           "запустите его с LC_NUMERIC=C или пусть он пишет точку.";
}

// The packing's warm-up as the operator sees it: either the valve waits or it opens fully.
QString PackingColdDetail(bool valveHeld) {
    return QStringLiteral(
               "Насадка более чем на 3 °C ниже порога: колонна ещё прогревается, или датчик "
               "насадки вышел из гильзы. ") +
           (valveHeld ? QStringLiteral("Клапан закрыт, пока насадка не прогреется до 3 °C "
                                       "от порога.")
                      : QStringLiteral("Клапан открыт полностью; если отбора на деле нет, "
                                       "насчитанный объём не настоящий."));
}

}  // namespace

void ShowSensorReport(const SensorReport& report, OperatorProblems& problems,
                      bool dephlegmatorLost) {
    if (report.HasBothChannels()) {
        problems.Clear(ProblemKind::kSensorData);
    } else {
        const QString title = NoDataTitle(report);
        QString detail = title + QStringLiteral(": ") +
                         QString::fromStdString(WhatWasWrong(report)) +
                         QStringLiteral("; клапан закрыт на весь цикл.");
        if (dephlegmatorLost) {
            detail += QStringLiteral(" Два цикла подряд и дольше нет показаний дефлегматора: программа "
                                     "больше не видит охлаждение. Проверьте датчик дефлегматора "
                                     "и воду охлаждения.");
        }
        problems.Set(ProblemKind::kSensorData, title, detail);
    }

    // Said once for the whole episode: the first line found stays in the detail.
    if (!report.firstCommaField) {
        problems.Clear(ProblemKind::kSensorNumbers);
    } else if (!problems.Has(ProblemKind::kSensorNumbers)) {
        problems.Set(ProblemKind::kSensorNumbers, QStringLiteral("Неверные числа в файле датчиков"),
                     QString::fromStdString(
                         CommaFieldDetail(*report.firstCommaField, report.path.string())));
    }

    if (report.keptError == 0) {
        problems.Clear(ProblemKind::kSensorFileKept);
    } else {
        problems.Set(ProblemKind::kSensorFileKept, QStringLiteral("Файл датчиков не удаляется"),
                     QString::fromStdString(KeptFileDetail(report)));
    }
}

void ShowPackingWarmUp(const SensorReport& report, bool valveHeld, OperatorProblems& problems) {
    if (report.packingFarBelowThreshold) {
        problems.Set(ProblemKind::kPackingCold, QStringLiteral("Насадка намного ниже порога"),
                     PackingColdDetail(valveHeld));
    } else {
        problems.Clear(ProblemKind::kPackingCold);
    }
}

}  // namespace otbor
