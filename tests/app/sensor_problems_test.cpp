#include "app/sensor_problems.h"

#include <gtest/gtest.h>

#include <cerrno>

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

TEST(SensorProblemsTest, ACycleWithoutDataNamesTheSensorsAndWhatWasWrong) {
    const struct {
        const char* name;
        SensorReport report;
        const char* title;
        const char* detail;
    } cases[] = {
        {"missing file", Report(File::kMissing, ENOENT, 0, 0, 0), "Нет данных датчиков",
         "Нет данных датчиков: файл датчиков /home/oper/111111/temp.txt не найден; клапан "
         "закрыт на весь цикл."},
        {"a folder", Report(File::kNotRegular, 0, 0, 0, 0), "Нет данных датчиков",
         "Нет данных датчиков: /home/oper/111111/temp.txt не обычный файл (а каталог, канал или "
         "устройство) и не читается; клапан закрыт на весь цикл."},
        {"unreadable", Report(File::kUnreadable, EACCES, 0, 0, 0), "Нет данных датчиков",
         "Нет данных датчиков: файл датчиков /home/oper/111111/temp.txt не читается: нет прав "
         "доступа; клапан закрыт на весь цикл."},
        {"no new line", Report(File::kRead, 0, 0, 0, 0), "Нет данных датчиков",
         "Нет данных датчиков: в файле датчиков /home/oper/111111/temp.txt нет новых строк; "
         "клапан закрыт на весь цикл."},
        {"no valid reading", Report(File::kRead, 0, 4, 0, 0), "Нет данных датчиков",
         "Нет данных датчиков: в файле датчиков /home/oper/111111/temp.txt нет показаний выше "
         "10 °C от датчиков дефлегматора и насадки; клапан закрыт на весь цикл."},
        {"no packing reading", Report(File::kRead, 0, 4, 4, 0), "Нет данных датчика насадки",
         "Нет данных датчика насадки: в файле датчиков /home/oper/111111/temp.txt нет показаний "
         "выше 10 °C от датчика насадки; клапан закрыт на весь цикл."},
        {"no dephlegmator reading", Report(File::kRead, 0, 4, 0, 3),
         "Нет данных датчика дефлегматора",
         "Нет данных датчика дефлегматора: в файле датчиков /home/oper/111111/temp.txt нет "
         "показаний выше 10 °C от датчика дефлегматора; клапан закрыт на весь цикл."},
    };
    for (const auto& c : cases) {
        OperatorProblems problems;
        ShowSensorReport(c.report, problems);
        EXPECT_EQ(problems.Title(), QString(c.title) + " — ШИМ-управление отбором") << c.name;
        QString detail;
        QObject::connect(&problems, &OperatorProblems::Cleared,
                         [&](ProblemKind, const QString& said) { detail = said; });
        problems.Clear(ProblemKind::kSensorData);
        EXPECT_EQ(detail.toStdString(), c.detail) << c.name;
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

TEST(SensorProblemsTest, AFileThatCannotBeDeletedIsNamedWithTheReason) {
    OperatorProblems problems;
    QString detail;
    QObject::connect(&problems, &OperatorProblems::Started,
                     [&](ProblemKind, const QString& said) { detail = said; });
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

}  // namespace
}  // namespace otbor
