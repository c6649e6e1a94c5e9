#include "app/operator_problems.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace otbor {
namespace {

const QString kName = QStringLiteral("ШИМ-управление отбором");

TEST(OperatorProblemsTest, TheTitleBeginsWithTheMostUrgentProblemAndCountsTheOthers) {
    OperatorProblems problems;
    EXPECT_EQ(problems.Title(), kName);

    problems.Set(ProblemKind::kSave, "Ошибка сохранения", "диск полон");
    EXPECT_EQ(problems.Title(), "Ошибка сохранения — " + kName);
    // Raised later, but more urgent: the valve goes first.
    problems.Set(ProblemKind::kValve, "Клапан отключён", "вывод на порт отключён");
    EXPECT_EQ(problems.Title(), "Клапан отключён (+1) — " + kName);
    problems.Set(ProblemKind::kSensorData, "Нет данных датчиков", "нет файла датчиков");
    EXPECT_EQ(problems.Title(), "Клапан отключён (+2) — " + kName);

    problems.Clear(ProblemKind::kValve);
    EXPECT_EQ(problems.Title(), "Нет данных датчиков (+1) — " + kName);
    problems.Clear(ProblemKind::kSensorData);
    problems.Clear(ProblemKind::kSave);
    EXPECT_EQ(problems.Title(), kName);
}

TEST(OperatorProblemsTest, StartsAndClearsAreToldOnceWithWhatTheProblemWas) {
    OperatorProblems problems;
    QSignalSpy started(&problems, &OperatorProblems::Started);
    QSignalSpy cleared(&problems, &OperatorProblems::Cleared);
    QSignalSpy titles(&problems, &OperatorProblems::TitleChanged);

    problems.Set(ProblemKind::kSave, "Ошибка сохранения", "диск полон");
    problems.Set(ProblemKind::kSave, "Ошибка сохранения", "диск полон");  // nothing new
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started[0][1].toString(), "Ошибка сохранения");
    EXPECT_EQ(started[0][2].toString(), "диск полон");
    EXPECT_EQ(titles.count(), 1);

    problems.Set(ProblemKind::kSave, "Ошибка сохранения", "нет прав на запись");
    EXPECT_EQ(started.count(), 2);  // a new reason is told again
    EXPECT_EQ(titles.count(), 1);   // though the title stays

    problems.Clear(ProblemKind::kSave);
    problems.Clear(ProblemKind::kSave);  // already gone
    ASSERT_EQ(cleared.count(), 1);
    EXPECT_EQ(cleared[0][1].toString(), "Ошибка сохранения");
    EXPECT_EQ(cleared[0][2].toString(), "нет прав на запись");
    EXPECT_FALSE(problems.Has(ProblemKind::kSave));
    EXPECT_EQ(titles.count(), 2);
}

// The button beside a problem is no new problem: no second notification, no stderr line.
TEST(OperatorProblemsTest, AButtonThatComesOrGoesChangesOnlyTheList) {
    OperatorProblems problems;
    QSignalSpy started(&problems, &OperatorProblems::Started);
    QSignalSpy changes(&problems, &OperatorProblems::ListChanged);
    const ProblemAction silence{"Выключить звук", "Выключить звук перегрева", [] {}};
    problems.Set(ProblemKind::kOverheat, "Перегрев дефлегматора", "85 °C", silence);
    problems.Set(ProblemKind::kOverheat, "Перегрев дефлегматора", "85 °C", silence);
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(problems.Current().front().action);
    EXPECT_EQ(problems.Current().front().action->text, "Выключить звук");

    problems.Set(ProblemKind::kOverheat, "Перегрев дефлегматора", "85 °C");
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(problems.Current().front().action);
}

// What the window's strip lists: every problem, the most urgent first, red where
// take-off or its record is at risk and yellow where it is not.
TEST(OperatorProblemsTest, TheListGoesByUrgencyAndWeighsEachProblem) {
    OperatorProblems problems;
    QSignalSpy changes(&problems, &OperatorProblems::ListChanged);
    problems.Set(ProblemKind::kSleep, "Компьютер может уснуть", "нет связи с logind");
    problems.Set(ProblemKind::kValveSimulated, "Имитация клапана", "вывод в файл трассировки");
    problems.Set(ProblemKind::kAlarmSilent, "Будильник без звука", "нет звукового устройства");
    problems.Set(ProblemKind::kCalibration, "Ошибка калибровки клапана", "файл не читается");

    const std::vector<ShownProblem> shown = problems.Current();
    ASSERT_EQ(shown.size(), 4u);
    const struct {
        const char* title;
        ProblemWeight weight;
    } kExpected[] = {
        {"Будильник без звука", ProblemWeight::kAtRisk},
        {"Ошибка калибровки клапана", ProblemWeight::kAtRisk},
        {"Имитация клапана", ProblemWeight::kNotice},
        {"Компьютер может уснуть", ProblemWeight::kNotice},
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].title, kExpected[i].title) << i;
        EXPECT_EQ(shown[i].weight, kExpected[i].weight) << kExpected[i].title;
    }
    EXPECT_EQ(shown[0].detail, "нет звукового устройства");
    EXPECT_EQ(changes.count(), 4);

    problems.Set(ProblemKind::kValve, "Клапан не подключён", "нет /dev/parport0");
    EXPECT_EQ(problems.Current().front().weight, ProblemWeight::kAtRisk);
    problems.Clear(ProblemKind::kSlept);  // not there: nothing changes
    EXPECT_EQ(changes.count(), 5);
    problems.Clear(ProblemKind::kSleep);
    EXPECT_EQ(changes.count(), 6);
    EXPECT_EQ(problems.Current().size(), 4u);
}

// Every kind, in the order of its urgency, with its colour in the strip: one table, so
// that a kind added or moved shows here.
TEST(OperatorProblemsTest, EachKindHasItsPlaceAndItsColour) {
    const struct {
        ProblemKind kind;
        const char* title;
        ProblemWeight weight;
    } kKinds[] = {
        {ProblemKind::kValve, "Клапан не подключён", ProblemWeight::kAtRisk},
        {ProblemKind::kJarChange, "Смените ёмкость: тело", ProblemWeight::kAtRisk},
        {ProblemKind::kValveLineChanged, "Линия клапана изменена", ProblemWeight::kAtRisk},
        {ProblemKind::kSensorData, "Нет данных датчиков", ProblemWeight::kAtRisk},
        {ProblemKind::kSensorFileKept, "Файл датчиков не удаляется", ProblemWeight::kAtRisk},
        {ProblemKind::kSave, "Ошибка сохранения", ProblemWeight::kAtRisk},
        {ProblemKind::kAlarmSilent, "Будильник без звука", ProblemWeight::kAtRisk},
        {ProblemKind::kCalibration, "Ошибка калибровки клапана", ProblemWeight::kAtRisk},
        {ProblemKind::kValveSimulated, "Имитация клапана", ProblemWeight::kNotice},
        {ProblemKind::kModemManager, "Работает ModemManager", ProblemWeight::kNotice},
        {ProblemKind::kSleep, "Компьютер может уснуть", ProblemWeight::kNotice},
        {ProblemKind::kSlept, "Компьютер спал", ProblemWeight::kNotice},
        {ProblemKind::kProgramPaused, "Прогон на паузе", ProblemWeight::kNotice},
        {ProblemKind::kProgramRefused, "Команда прогона не выполнена", ProblemWeight::kNotice},
        {ProblemKind::kRunEnded, "Прогон окончен", ProblemWeight::kNotice},
    };
    OperatorProblems problems;
    for (auto k = std::rbegin(kKinds); k != std::rend(kKinds); ++k) problems.Set(k->kind, k->title, "");

    const std::vector<ShownProblem> shown = problems.Current();
    ASSERT_EQ(shown.size(), std::size(kKinds));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].title, kKinds[i].title) << i;
        EXPECT_EQ(shown[i].weight, kKinds[i].weight) << kKinds[i].title;
        EXPECT_EQ(WeightOf(kKinds[i].kind), kKinds[i].weight) << kKinds[i].title;
    }
}

}  // namespace
}  // namespace otbor
