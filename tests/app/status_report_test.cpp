// What otbor's status file says of its state and problems.

#include "app/status_report.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/problem_kind_names.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;

TEST(StatusReportTest, TheSnapshotHoldsTheReadoutsTheAlarmAndTheProblems) {
    ControlState state;
    state.T = {"", "70.1", "78.05"};
    state.otkr = "713";
    state.ml = "1234.56";
    state.otb = "ошибка";  // a damaged state file: no number, so absent
    state.Che = true;
    state.volu = "500";
    OperatorProblems problems;
    problems.Set(ProblemKind::kSleep, "Компьютер может уснуть", "нет блокировки сна");
    problems.Set(ProblemKind::kValve, "Клапан отключён", "порт не отвечает");

    const StatusSnapshot snapshot = SnapshotOf(state, problems, 2500ms);
    EXPECT_EQ(snapshot.packingC, 78.05);
    EXPECT_EQ(snapshot.dephlegmatorThresholdC, 78);
    EXPECT_EQ(snapshot.toleranceC, 0.3);
    EXPECT_EQ(snapshot.openTimeMs, 713);
    EXPECT_EQ(snapshot.rateMlH, std::nullopt);
    EXPECT_EQ(snapshot.periodMs, 2500);
    EXPECT_TRUE(snapshot.alarm.reached);  // 500 of 500 mL
    ASSERT_EQ(snapshot.problems.size(), 2u);
    EXPECT_EQ(snapshot.problems[0].kind, kValveProblem);  // the most urgent first
    EXPECT_EQ(snapshot.problems[0].colour, "red");
    EXPECT_EQ(snapshot.problems[0].detail, "порт не отвечает");
    EXPECT_EQ(snapshot.problems[1].kind, "sleep");
    EXPECT_EQ(snapshot.problems[1].colour, "yellow");
    EXPECT_FALSE(snapshot.heaterPermitted);
}

// The alarm's volume collected says nothing while the alarm is off.
TEST(StatusReportTest, TheAlarmIsReachedOnlyWhileItIsOn) {
    ControlState state;
    state.volu = "600";  // over the 500 mL of the setting
    for (const bool on : {true, false}) {
        state.Che = on;
        EXPECT_EQ(SnapshotOf(state, OperatorProblems(), 2500ms).alarm.reached, on) << on;
    }
}

// What the session alone knows, the heater's permit and the pressure, is in the last
// snapshot too.
TEST(StatusReportTest, TheLastSnapshotKeepsTheHeaterAndThePressure) {
    testing::ScratchDirectory directory;
    ControlState state;
    OperatorProblems problems;
    StatusReport report(state, problems, directory.Path(), 2500ms);
    report.AddOutputs([](StatusSnapshot& snapshot) {
        snapshot.heaterPermitted = false;
        snapshot.pressureHpa = 1003.2;
    });
    report.WriteStopped();
    const auto last = ReadStatusFile(directory.Path());
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->running);
    EXPECT_EQ(last->heaterPermitted, false);
    EXPECT_EQ(last->pressureHpa, 1003.2);
}

TEST(StatusReportTest, EveryKindHasANameAPhoneKnows) {
    OperatorProblems problems;
    for (int kind = 0; kind <= static_cast<int>(ProblemKind::kSlept); ++kind) {
        problems.Set(static_cast<ProblemKind>(kind), "t", "d");
    }
    for (const StatusProblem& problem : SnapshotOf(ControlState{}, problems, 2500ms).problems) {
        const bool known = std::any_of(kProblemKindNames.begin(), kProblemKindNames.end(),
                                       [&](const ProblemKindName& name) { return name.name == problem.kind; });
        EXPECT_TRUE(known) << problem.kind;
    }
}

TEST(StatusReportTest, AProblemsChangeIsWrittenAtOnceAndTheLastSnapshotSaysStopped) {
    testing::ScratchDirectory directory;
    ControlState state;
    OperatorProblems problems;
    StatusReport report(state, problems, directory.Path(), 2500ms);
    problems.Set(ProblemKind::kSave, "Ошибка сохранения", "диск полон");
    problems.Set(ProblemKind::kSlept, "Компьютер спал", "спал");
    QCoreApplication::processEvents();
    const auto written = ReadStatusFile(directory.Path());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->problems.size(), 2u);
    EXPECT_TRUE(written->running);

    report.WriteStopped();
    problems.Clear(ProblemKind::kSave);
    QCoreApplication::processEvents();
    const auto last = ReadStatusFile(directory.Path());
    EXPECT_FALSE(last->running);
    EXPECT_EQ(last->problems.size(), 2u);  // nothing after the last
}

}  // namespace
}  // namespace otbor
