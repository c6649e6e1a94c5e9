#include "app/desktop_notifier.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/private_session_bus.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::PrivateSessionBus;

// The number of Notify calls the server has logged.
int NotifyCalls(const PrivateSessionBus& bus) {
    const std::string log = bus.CallLog();
    int calls = 0;
    for (std::size_t at = log.find(" Notify "); at != std::string::npos;
         at = log.find(" Notify ", at + 1)) {
        ++calls;
    }
    return calls;
}

std::string LastLine(const std::string& log) {
    const std::size_t end = log.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const std::size_t start = log.rfind('\n', end);
    return log.substr(start == std::string::npos ? 0 : start + 1, end + 1);
}

// Whether the server has answered `n` calls (the answers may come while a test waits
// for something else).
bool Answers(const QSignalSpy& answered, int n) {
    return QTest::qWaitFor([&] { return answered.count() >= n; }, 10000);
}

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateSessionBus::Installed()) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is missing";
        ASSERT_EQ(bus_.Problem(), "");
    }

    // The server's log line of the `n`th Notify call, once it has come.
    std::string Call(int n) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return NotifyCalls(bus_) >= n; }, 10000));
        return LastLine(bus_.CallLog());
    }

    const testing::ScratchDirectory dir_;
    PrivateSessionBus bus_{dir_.Path()};
    OperatorProblems problems_;
};

TEST_F(DesktopNotifierTest, AProblemIsNotifiedWhenItStartsAndReplacedWhenItClears) {
    DesktopNotifier notifier(problems_, bus_.Connection());
    QSignalSpy answered(&notifier, &DesktopNotifier::Answered);

    problems_.Set(ProblemKind::kSensorData, "Нет данных датчиков", "нет файла датчиков");
    const std::string started = Call(1);
    EXPECT_NE(started.find(R"(Notify "otbor" 0 "dialog-warning" "Нет данных датчиков" )"
                           R"("нет файла датчиков")"),
              std::string::npos)
        << started;
    EXPECT_NE(started.find(R"("urgency": 2)"), std::string::npos) << started;
    ASSERT_TRUE(Answers(answered, 1));
    const uint shownAs = answered[0][1].toUInt();

    problems_.Clear(ProblemKind::kSensorData);
    const std::string cleared = Call(2);
    EXPECT_NE(cleared.find("Notify \"otbor\" " + std::to_string(shownAs) +
                           R"( "dialog-information" "Устранено: Нет данных датчиков" )"
                           R"("Было: нет файла датчиков")"),
              std::string::npos)
        << cleared;
    EXPECT_NE(cleared.find(R"("urgency": 1)"), std::string::npos) << cleared;
}

TEST_F(DesktopNotifierTest, EachKindIsNotifiedOnItsOwn) {
    DesktopNotifier notifier(problems_, bus_.Connection());
    QSignalSpy answered(&notifier, &DesktopNotifier::Answered);
    problems_.Set(ProblemKind::kValve, "Клапан отключён", "вывод на порт отключён");
    ASSERT_TRUE(Answers(answered, 1));
    problems_.Set(ProblemKind::kSave, "Ошибка сохранения", "диск полон");
    // A second kind does not replace the first one's notification.
    EXPECT_NE(Call(2).find(R"(Notify "otbor" 0 "dialog-warning" "Ошибка сохранения")"),
              std::string::npos);
}

// An overheating is one critical notification an episode, replaced as its average
// changes and taken off the desktop at its end, also when it ends before the server
// has answered; the next episode is a new one.
TEST_F(DesktopNotifierTest, AnOverheatingIsOneNotificationAnEpisodeWithdrawnAtItsEnd) {
    DesktopNotifier notifier(problems_, bus_.Connection());
    QSignalSpy answered(&notifier, &DesktopNotifier::Answered);

    problems_.Set(ProblemKind::kOverheat, "Перегрев дефлегматора", "85 °C выше порога 78 °C");
    EXPECT_NE(Call(1).find(R"("urgency": 2)"), std::string::npos);
    ASSERT_TRUE(Answers(answered, 1));
    const std::string id = std::to_string(answered[0][1].toUInt());
    problems_.Set(ProblemKind::kOverheat, "Перегрев дефлегматора", "86 °C выше порога 78 °C");
    EXPECT_NE(Call(2).find("Notify \"otbor\" " + id +
                           R"( "dialog-warning" "Перегрев дефлегматора" "86 °C выше порога 78 °C")"),
              std::string::npos);
    ASSERT_TRUE(Answers(answered, 2));

    problems_.Clear(ProblemKind::kOverheat);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bus_.CallLog().find("CloseNotification " + id) != std::string::npos; }, 10000))
        << bus_.CallLog();

    problems_.Set(ProblemKind::kOverheat, "Перегрев дефлегматора", "80 °C выше порога 78 °C");
    problems_.Clear(ProblemKind::kOverheat);  // before the server has answered
    ASSERT_TRUE(Answers(answered, 3));
    const std::string second = std::to_string(answered[2][1].toUInt());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bus_.CallLog().find("CloseNotification " + second) != std::string::npos; },
        10000))
        << bus_.CallLog();
    EXPECT_NE(bus_.CallLog().find(R"(Notify "otbor" 0 "dialog-warning" "Перегрев дефлегматора" )"
                                  R"("80 °C выше порога 78 °C")"),
              std::string::npos)
        << "a new one for a new episode";
    EXPECT_EQ(NotifyCalls(bus_), 3) << "no «Устранено» left behind";
}

// A red problem is critical, and stays until the operator dismisses it; a yellow one is
// an ordinary notification that the desktop takes away by itself.
TEST_F(DesktopNotifierTest, OnlyARedProblemIsCritical) {
    DesktopNotifier notifier(problems_, bus_.Connection());
    const struct {
        ProblemKind kind;
        const char* title;
        const char* urgency;
    } cases[] = {
        {ProblemKind::kValveSimulated, "Имитация клапана", R"("urgency": 1)"},
        {ProblemKind::kSleep, "Компьютер может уснуть", R"("urgency": 1)"},
        {ProblemKind::kSave, "Ошибка сохранения", R"("urgency": 2)"},
    };
    int calls = 0;
    for (const auto& c : cases) {
        problems_.Set(c.kind, c.title, "причина");
        const std::string call = Call(++calls);
        EXPECT_NE(call.find(c.title), std::string::npos) << call;
        EXPECT_NE(call.find(c.urgency), std::string::npos) << call;
    }
}

// The alarm is one notification for as long as it lasts: critical, with the desktop's
// alarm sound, replaced by a new text, and taken off the desktop when it is switched off.
TEST_F(DesktopNotifierTest, TheAlarmIsOneNotificationReplacedUntilItIsWithdrawn) {
    DesktopNotifier notifier(problems_, bus_.Connection());
    QSignalSpy answered(&notifier, &DesktopNotifier::AlarmAnswered);

    notifier.ShowAlarm("Набрано 500 мл — смените приёмную ёмкость", "Сменив ёмкость…");
    const std::string shown = Call(1);
    EXPECT_NE(shown.find(R"(Notify "otbor" 0 "dialog-warning" )"
                         R"("Набрано 500 мл — смените приёмную ёмкость" "Сменив ёмкость…")"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(R"("urgency": 2)"), std::string::npos) << shown;
    EXPECT_NE(shown.find(R"("sound-name": "alarm-clock-elapsed")"), std::string::npos) << shown;
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.count() == 1; }, 10000));
    const std::string id = std::to_string(answered[0][0].toUInt());

    notifier.ShowAlarm("Набрано 501 мл — смените приёмную ёмкость", "Сменив ёмкость…");
    const std::string replaced = Call(2);
    EXPECT_NE(replaced.find("Notify \"otbor\" " + id + " \"dialog-warning\" \"Набрано 501 мл"),
              std::string::npos)
        << replaced;

    notifier.WithdrawAlarm();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bus_.CallLog().find("CloseNotification " + id) != std::string::npos; }, 10000))
        << bus_.CallLog();
}

// Switched off before the server had answered: it goes as soon as its id is known.
TEST_F(DesktopNotifierTest, AnAlarmWithdrawnOnItsWayIsClosedWhenItArrives) {
    DesktopNotifier notifier(problems_, bus_.Connection());
    QSignalSpy answered(&notifier, &DesktopNotifier::AlarmAnswered);
    notifier.ShowAlarm("Набрано 500 мл — смените приёмную ёмкость", "");
    notifier.WithdrawAlarm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.count() == 1; }, 10000));
    const std::string id = std::to_string(answered[0][0].toUInt());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bus_.CallLog().find("CloseNotification " + id) != std::string::npos; }, 10000))
        << bus_.CallLog();
}

TEST(DesktopNotifierWithoutBusTest, NothingIsSentAndNothingWaits) {
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                      QStringLiteral("otbor-test-no-bus"));
    ASSERT_FALSE(nowhere.isConnected());
    OperatorProblems problems;
    DesktopNotifier notifier(problems, nowhere);
    QSignalSpy answered(&notifier, &DesktopNotifier::Answered);
    problems.Set(ProblemKind::kValve, "Клапан отключён", "вывод на порт отключён");
    problems.Clear(ProblemKind::kValve);
    QCoreApplication::processEvents();
    EXPECT_EQ(answered.count(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("otbor-test-no-bus"));
}

}  // namespace
}  // namespace otbor
