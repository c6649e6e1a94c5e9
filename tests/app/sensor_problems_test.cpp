#include "app/sensor_problems.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace otbor {
namespace {

using File = SensorReport::File;

SensorReport Report(File file, int error, long long lines, long long dephlegmator,
                    long long packing, int keptError = 0) {
    SensorReport report;
    report.path = "/home/oper/111111/temp.txt";
    report.file = file;
    report.error = error;
    report.lines = lines;
    report.dephlegmatorReadings = dephlegmator;
    report.packingReadings = packing;
    report.keptError = keptError;
    return report;
}

// The detail is the title, what was wrong, and that the valve stays closed.
TEST(SensorProblemsTest, ACycleWithoutDataNamesTheSensorsAndWhatWasWrong) {
    const std::string file = "/home/oper/111111/temp.txt";
    const struct {
        const char* name;
        SensorReport report;
        std::string title;
        std::string wrong;
    } cases[] = {
        {"missing file", Report(File::kMissing, ENOENT, 0, 0, 0), "Нет данных датчиков",
         "файл датчиков " + file + " не найден"},
        {"a folder", Report(File::kNotRegular, 0, 0, 0, 0), "Нет данных датчиков",
         file + " не обычный файл (а каталог, канал или устройство) и не читается"},
        {"unreadable", Report(File::kUnreadable, EACCES, 0, 0, 0), "Нет данных датчиков",
         "файл датчиков " + file + " не читается: нет прав доступа"},
        {"no new line", Report(File::kRead, 0, 0, 0, 0), "Нет данных датчиков",
         "в файле датчиков " + file + " нет новых строк"},
        {"no valid reading", Report(File::kRead, 0, 4, 0, 0), "Нет данных датчиков",
         "в файле датчиков " + file +
             " нет показаний выше 10 °C от датчиков дефлегматора и насадки"},
        {"no packing reading", Report(File::kRead, 0, 4, 4, 0), "Нет данных датчика насадки",
         "в файле датчиков " + file + " нет показаний выше 10 °C от датчика насадки"},
        {"no dephlegmator reading", Report(File::kRead, 0, 4, 0, 3),
         "Нет данных датчика дефлегматора",
         "в файле датчиков " + file + " нет показаний выше 10 °C от датчика дефлегматора"},
    };
    for (const auto& c : cases) {
        OperatorProblems problems;
        QString detail;
        QObject::connect(&problems, &OperatorProblems::Started,
                         [&](ProblemKind, const QString&, const QString& said) { detail = said; });
        ShowSensorReport(c.report, problems);
        EXPECT_EQ(problems.Title().toStdString(), c.title + " — ШИМ-управление отбором") << c.name;
        EXPECT_EQ(detail.toStdString(), c.title + ": " + c.wrong + "; клапан закрыт на весь цикл.")
            << c.name;
    }
}

TEST(SensorProblemsTest, ACycleWithBothChannelsClearsTheProblem) {
    OperatorProblems problems;
    ShowSensorReport(Report(File::kMissing, ENOENT, 0, 0, 0), problems);
    ASSERT_TRUE(problems.Has(ProblemKind::kSensorData));
    ShowSensorReport(Report(File::kRead, 0, 5, 5, 5), problems);
    EXPECT_FALSE(problems.Has(ProblemKind::kSensorData));
    EXPECT_EQ(problems.Title(), "ШИМ-управление отбором");
}

// The program reads the cooling only through the dephlegmator's sensor.
TEST(SensorProblemsTest, ALostDephlegmatorSaysTheCoolingCanNoLongerBeSeen) {
    OperatorProblems problems;
    QString detail;
    QObject::connect(&problems, &OperatorProblems::Started,
                     [&](ProblemKind, const QString&, const QString& said) { detail = said; });
    ShowSensorReport(Report(File::kRead, 0, 4, 0, 3), problems, true);
    EXPECT_EQ(problems.Title(), "Нет данных датчика дефлегматора — ШИМ-управление отбором");
    EXPECT_EQ(detail.toStdString(),
              "Нет данных датчика дефлегматора: в файле датчиков /home/oper/111111/temp.txt нет "
              "показаний выше 10 °C от датчика дефлегматора; клапан закрыт на весь цикл. Два "
              "цикла подряд и дольше нет показаний дефлегматора: программа больше не видит "
              "охлаждение. Проверьте датчик дефлегматора и воду охлаждения.");
}

TEST(SensorProblemsTest, AFileThatCannotBeDeletedIsNamedWithTheReason) {
    OperatorProblems problems;
    QString detail;
    QObject::connect(&problems, &OperatorProblems::Started,
                     [&](ProblemKind, const QString&, const QString& said) { detail = said; });
    ShowSensorReport(Report(File::kRead, 0, 5, 5, 5, EACCES), problems);
    EXPECT_EQ(problems.Title(), "Файл датчиков не удаляется — ШИМ-управление отбором");
    EXPECT_EQ(detail.toStdString(),
              "Не удаётся удалить файл датчиков /home/oper/111111/temp.txt: нет прав доступа. "
              "Каждая его строка учитывается один раз: в следующих циклах читаются только "
              "дописанные строки.");

    ShowSensorReport(Report(File::kRead, 0, 0, 0, 0, EACCES), problems);
    EXPECT_TRUE(problems.Has(ProblemKind::kSensorFileKept));
    EXPECT_TRUE(problems.Has(ProblemKind::kSensorData)) << "no new line is no data";

    ShowSensorReport(Report(File::kRead, 0, 5, 5, 5), problems);
    EXPECT_FALSE(problems.Has(ProblemKind::kSensorFileKept));
    EXPECT_FALSE(problems.Has(ProblemKind::kSensorData));
}

TEST(SensorProblemsTest, APositionThatCouldNotBeKeptForARestartIsTold) {
    OperatorProblems problems;
    QString detail;
    QObject::connect(&problems, &OperatorProblems::Started,
                     [&](ProblemKind, const QString&, const QString& said) { detail = said; });
    SensorReport report = Report(File::kRead, 0, 5, 5, 5, EACCES);
    report.positionError = ENOSPC;
    ShowSensorReport(report, problems);
    EXPECT_TRUE(detail.toStdString().ends_with(
        "дописанные строки. Позиция чтения не сохранена в каталоге данных (нет места на диске): "
        "после перезапуска в числе отброшенных при запуске строк будут и уже учтённые (дважды они "
        "не учитываются)."))
        << detail.toStdString();
}

}  // namespace
}  // namespace otbor
