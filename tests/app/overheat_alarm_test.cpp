#include "app/overheat_alarm.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_devices.h"

namespace otbor {
namespace {

using Given = std::vector<std::string>;

// The alarm between a watch and a recording player; each period is run as the session
// runs it: the siren's count first, then the boundary's judgement.
class OverheatAlarmTest : public ::testing::Test {
protected:
    OverheatAlarmTest() { alarm_.Watch(watch_); }

    // One period; a boundary when `dephlegmator` is given (nullptr: no valid reading).
    void Period() { alarm_.AtPeriod(); }
    void Boundary(const char* dephlegmator) {
        alarm_.AtPeriod();
        SensorReport report;
        report.dephlegmatorReadings = dephlegmator ? 1 : 0;
        state_.T[1] = dephlegmator ? dephlegmator : "0";
        watch_.AtBoundary(state_, report);
    }
    void Periods(int count) {
        for (int i = 0; i < count; ++i) Period();
    }

    std::string Detail() const {
        for (const ShownProblem& problem : problems_.Current()) {
            if (problem.title == "Перегрев дефлегматора") return problem.detail.toStdString();
        }
        return {};
    }
    const ShownProblem* Shown() const {
        shown_ = problems_.Current();
        return shown_.empty() ? nullptr : &shown_.front();
    }

    ControlState state_;  // threshold "78"
    OperatorProblems problems_;
    DephlegmatorWatch watch_;
    testing::RecordingTone sound_;
    OverheatAlarm alarm_{problems_, sound_};
    mutable std::vector<ShownProblem> shown_;
};

// An episode a reading starts between the boundaries sounds at once and says what the
// reading showed; the next boundary above the threshold says its average.
TEST_F(OverheatAlarmTest, AnEpisodeStartedByAReadingSaysWhatTheReadingShowed) {
    Period();
    watch_.AtReading({"79", "78", true, "температура дефлегматора 79 °C выше порога 78 °C два показания подряд"});
    EXPECT_EQ(sound_.given, Given{"tone"});
    EXPECT_EQ(Detail(),
              "Перегрев дефлегматора: температура дефлегматора 79 °C выше порога 78 °C два показания "
              "подряд, отбор остановлен. Пар может уходить мимо дефлегматора: проверьте воду "
              "охлаждения — открыт ли кран, не пережат и не соскочил ли шланг, есть ли напор.");
    Boundary("80");
    EXPECT_NE(Detail().find("за цикл 80 °C выше порога 78 °C"), std::string::npos) << Detail();
}

TEST_F(OverheatAlarmTest, AnEpisodeIsTheFirstRedProblemUntilABoundaryAtOrBelowTheThreshold) {
    problems_.Set(ProblemKind::kValve, "Клапан не подключён", "нет порта");
    Boundary("85");
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->title, "Перегрев дефлегматора") << "before the valve's problem";
    EXPECT_EQ(Shown()->weight, ProblemWeight::kAtRisk);
    EXPECT_EQ(Detail(),
              "Перегрев дефлегматора: средняя температура дефлегматора за цикл 85 °C выше порога "
              "78 °C, отбор остановлен. Пар может уходить мимо дефлегматора: проверьте воду "
              "охлаждения — открыт ли кран, не пережат и не соскочил ли шланг, есть ли напор.");

    Periods(5);
    Boundary("86.5");
    EXPECT_NE(Detail().find("за цикл 86.5 °C выше порога 78 °C"), std::string::npos) << Detail();
    Boundary(nullptr);
    EXPECT_TRUE(problems_.Has(ProblemKind::kOverheat)) << "no reading ends nothing";
    Boundary("78");
    EXPECT_FALSE(problems_.Has(ProblemKind::kOverheat));
}

// At once and then every fourth period (10 s), whatever «Включение будильника» says: the
// alarm does not even read it.
TEST_F(OverheatAlarmTest, TheSirenSoundsAtOnceAndEveryFourthPeriodUntilTheEpisodeEnds) {
    Boundary("70");
    Periods(5);
    EXPECT_EQ(sound_.given, Given{}) << "all well";

    Boundary("85");
    EXPECT_EQ(sound_.given, Given{"tone"});
    EXPECT_EQ(sound_.lastTone.interleaved, OverheatTone().interleaved);
    Periods(3);
    EXPECT_EQ(sound_.given, Given{"tone"});
    Periods(1);  // 10 s after the start
    EXPECT_EQ(sound_.given, (Given{"tone", "tone"}));
    Period();
    Boundary("85");  // a boundary in between moves nothing
    Periods(2);
    EXPECT_EQ(sound_.given, (Given{"tone", "tone", "tone"}));

    Boundary("77");
    EXPECT_EQ(sound_.given, (Given{"tone", "tone", "tone", "stop"})) << "cut at the end";
    Periods(8);
    EXPECT_EQ(sound_.given.size(), 4u);
}

// The button beside the problem silences this episode only, and goes; the next
// episode sounds again and has its button again.
TEST_F(OverheatAlarmTest, TheButtonSilencesThisEpisodeAndTheProblemStays) {
    Boundary("85");
    ASSERT_NE(Shown(), nullptr);
    ASSERT_TRUE(Shown()->action);
    EXPECT_EQ(Shown()->action->text, "Выключить звук");
    EXPECT_EQ(Shown()->action->accessibleName, "Выключить звук перегрева дефлегматора");

    Shown()->action->run();
    EXPECT_EQ(sound_.given, (Given{"tone", "stop"}));
    EXPECT_TRUE(problems_.Has(ProblemKind::kOverheat));
    EXPECT_FALSE(Shown()->action) << "nothing left to silence";
    EXPECT_NE(Detail().find("Звук перегрева выключен до конца перегрева."), std::string::npos);
    Periods(12);
    Boundary("90");
    EXPECT_EQ(sound_.given, (Given{"tone", "stop"}));

    Boundary("70");
    Boundary("80");
    EXPECT_EQ(sound_.given, (Given{"tone", "stop", "stop", "tone"}));
    EXPECT_TRUE(Shown()->action);
}

TEST_F(OverheatAlarmTest, ASirenThatCannotPlayIsSaidInTheDetailUntilOnePlays) {
    Boundary("85");
    alarm_.TellOutcome(SoundOutcome::kSilent);
    EXPECT_NE(Detail().find("Звук перегрева не воспроизводится: звуковое устройство не "
                            "открывается или не принимает звук."),
              std::string::npos)
        << Detail();
    Periods(4);
    alarm_.TellOutcome(SoundOutcome::kPlayed);
    EXPECT_EQ(Detail().find("не воспроизводится"), std::string::npos) << Detail();
}

// A sound server that has stopped answering tells nothing: a siren without an answer in
// its length and the outcome's limit is said as one that cannot play.
TEST_F(OverheatAlarmTest, ASirenWithoutAnAnswerIsSaidInTheDetail) {
    Boundary("85");
    ASSERT_EQ(sound_.given, Given{"tone"});
    EXPECT_EQ(Detail().find("не воспроизводится"), std::string::npos) << "not before its time";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Detail().find("Звук перегрева не воспроизводится: звуковое устройство не отвечает.") !=
                   std::string::npos;
        },
        60000))
        << Detail();
}

}  // namespace
}  // namespace otbor
