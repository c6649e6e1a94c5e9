// Every control's accessible action, as a screen reader runs it, does what the
// operator's click on it does: one window is clicked, another given the action, and
// all that the program sees of the two (the state, every request the window makes, the
// menu) must be the same, and not what it was before.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "controller/control_state.h"
#include "tests/window/window_test_support.h"
#include "window/operator_window.h"
#include "window/program_frame.h"

namespace {

using otbor::OperatorWindow;
using otbor::ProgramFrame;
using otbor::ProgramShown;
using otbor::testing::Find;

const ProgramShown kRunning{true, false, false, false, "Тело", "1:00", "", ""};
const ProgramShown kPaused{true, true, false, false, "Тело", "1:00", "", ""};
const ProgramShown kJarChange{true, false, true, false, "Смените ёмкость: хвосты", "0:10", "", ""};

QString Count(const QSignalSpy& spy) {
    QStringList calls;
    for (const QList<QVariant>& call : spy) {
        QStringList arguments;
        for (const QVariant& argument : call) arguments << argument.toString();
        calls << "(" + arguments.join(",") + ")";
    }
    return calls.join("");
}

// A window with an ear on everything it asks of the program.
struct Subject {
    Subject() { window.show(); }

    // All that the program sees of the window.
    QString Seen() const {
        QStringList seen;
        seen << QStringLiteral("Che %1 Ch %2 volu %3 cici %4 ml %5").arg(state.Che).arg(state.Ch)
                    .arg(QString::fromStdString(state.volu), QString::fromStdString(state.cici),
                         QString::fromStdString(state.ml));
        for (int i = 0; i < otbor::kSpinnerCount; ++i) {
            seen << QStringLiteral("V(%1) %2 %3").arg(i).arg(state.V[i]).arg(QString::fromStdString(state.T2[i]));
        }
        for (const QSignalSpy* spy : {&alarm, &heater, &warmUp, &remember, &moved, &start, &pause, &resume, &jar,
                                      &next, &stop, &settings}) {
            seen << QString::fromLatin1(spy->signal()) + Count(*spy);
        }
        seen << QStringLiteral("strip's action %1, menu %2").arg(runs).arg(Menu()->isVisible());
        return seen.join("; ");
    }

    QMenu* Menu() const { return Find<QMenu>(window, "ProgramStartMenu"); }

    otbor::ControlState state;
    OperatorWindow window{state};
    ProgramFrame& program = window.Program();
    QSignalSpy alarm{&window, &OperatorWindow::AlarmClicked};
    QSignalSpy heater{&window, &OperatorWindow::HeaterClicked};
    QSignalSpy warmUp{&window, &OperatorWindow::WarmUpWaitClicked};
    QSignalSpy remember{&window, &OperatorWindow::RememberClicked};
    QSignalSpy moved{&window, &OperatorWindow::SpinnerMoved};
    QSignalSpy start{&program, &ProgramFrame::StartAsked};
    QSignalSpy pause{&program, &ProgramFrame::PauseAsked};
    QSignalSpy resume{&program, &ProgramFrame::ResumeAsked};
    QSignalSpy jar{&program, &ProgramFrame::JarChanged};
    QSignalSpy next{&program, &ProgramFrame::NextAsked};
    QSignalSpy stop{&program, &ProgramFrame::StopAsked};
    QSignalSpy settings{&program, &ProgramFrame::SettingsAsked};
    int runs = 0;
};

void ShowProblemWithAnAction(Subject& subject) {
    subject.window.ShowProblems({{"Перегрев дефлегматора", "85 °C", otbor::ProblemWeight::kAtRisk,
                                  otbor::ProblemAction{"Выключить звук", "Выключить звук перегрева",
                                                       [&subject] { ++subject.runs; }}}});
}

struct Case {
    const char* name;
    const char* control;  // its object name
    QString action;       // the accessible action that is its click
    QPoint clickAt;       // in the control; none: its middle
    std::function<void(Subject&)> prepare = [](Subject&) {};
    bool changes = true;  // the click changes what the program sees
};

QWidget* Control(Subject& subject, const char* name) {
    if (QString::fromLatin1(name) == QStringLiteral("ProblemAction")) {
        return subject.window.findChild<QPushButton*>(QStringLiteral("ProblemAction"));
    }
    return Find<QWidget>(subject.window, name);
}

// What a click or an action brought about, once it has come: a press of a button
// clicks it a moment later, and the strip's action runs once the click is over.
QString SeenAfter(Subject& subject, const QString& before, bool changes) {
    if (changes) {
        // A change that never comes fails the comparisons that follow.
        static_cast<void>(QTest::qWaitFor([&] { return subject.Seen() != before; }));
    } else {
        QApplication::processEvents();
    }
    return subject.Seen();
}

TEST(AccessibleActionsTest, EachControlsActionDoesWhatItsClickDoes) {
    const auto heaterWired = [](Subject& subject) { subject.window.ShowHeater(true, false); };
    const auto offered = [](Subject& subject) { subject.window.OfferToRemember(true, QStringLiteral("78.4 °C")); };
    const auto shown = [](const ProgramShown& state) {
        return [state](Subject& subject) { subject.program.Show(state); };
    };
    const auto lowest = [](Subject& subject) { subject.window.MoveSpinnerTo(0, 50); };
    const QPoint upperArrow(8, 3), lowerArrow(8, 12), box(8, 8);
    const Case cases[] = {
        {"the alarm", "Che", QAccessibleActionInterface::toggleAction(), box},
        {"the note", "Ch", QAccessibleActionInterface::toggleAction(), box},
        {"the heating permit", "Heater", QAccessibleActionInterface::toggleAction(), box, heaterWired},
        {"the wait for the warming", "WarmUpWait", QAccessibleActionInterface::toggleAction(), box},
        {"a threshold up", "V(2)", QAccessibleActionInterface::increaseAction(), upperArrow},
        {"a threshold down", "V(2)", QAccessibleActionInterface::decreaseAction(), lowerArrow},
        {"the alarm volume up", "V(4)", QAccessibleActionInterface::increaseAction(), upperArrow},
        {"the periods at their lowest", "V(0)", QAccessibleActionInterface::decreaseAction(), lowerArrow, lowest,
         false},
        {"the statistics reset", "Command1", QAccessibleActionInterface::pressAction(), {}},
        {"«Запомнить»", "Remember", QAccessibleActionInterface::pressAction(), {}, offered},
        {"the start of a run", "ProgramMain", QAccessibleActionInterface::pressAction(), {}},
        {"«Пауза»", "ProgramMain", QAccessibleActionInterface::pressAction(), {}, shown(kRunning)},
        {"«Продолжить»", "ProgramMain", QAccessibleActionInterface::pressAction(), {}, shown(kPaused)},
        {"«Ёмкость сменена»", "ProgramMain", QAccessibleActionInterface::pressAction(), {}, shown(kJarChange)},
        {"«Дальше»", "ProgramNext", QAccessibleActionInterface::pressAction(), {}, shown(kRunning)},
        {"«Прекратить»", "ProgramStop", QAccessibleActionInterface::pressAction(), {}, shown(kRunning)},
        {"«Настройки…»", "ProgramSettings", QAccessibleActionInterface::pressAction(), {}},
        {"the strip's button", "ProblemAction", QAccessibleActionInterface::pressAction(), {},
         ShowProblemWithAnAction},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject clicked;
        c.prepare(clicked);
        const QString before = clicked.Seen();
        QWidget* control = Control(clicked, c.control);
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::LeftButton, {}, c.clickAt.isNull() ? control->rect().center() : c.clickAt);
        const QString byClick = SeenAfter(clicked, before, c.changes);
        EXPECT_EQ(byClick != before, c.changes) << byClick.toStdString();
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();

        Subject acted;
        c.prepare(acted);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Control(acted, c.control));
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(c.action)) << c.action.toStdString();
        accessible->actionInterface()->doAction(c.action);
        EXPECT_EQ(SeenAfter(acted, before, c.changes).toStdString(), byClick.toStdString());
    }
}

// The menu of the stages a run starts at: a screen reader's Press on a stage starts the
// run there and closes the menu, as a click on it does.
TEST(AccessibleActionsTest, EachStartPointsPressDoesWhatItsClickDoes) {
    for (int point = 0; point < 5; ++point) {
        SCOPED_TRACE(point);
        Subject clicked;
        QTest::mouseClick(Find<QWidget>(clicked.window, "ProgramMain"), Qt::LeftButton);
        ASSERT_TRUE(clicked.Menu()->isVisible());
        const QRect item = clicked.Menu()->actionGeometry(clicked.Menu()->actions().at(point));
        QTest::mouseClick(clicked.Menu(), Qt::LeftButton, {}, item.center());
        const QString byClick = clicked.Seen();
        EXPECT_EQ(clicked.start.count(), 1);
        EXPECT_FALSE(clicked.Menu()->isVisible());

        Subject acted;
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(Find<QWidget>(acted.window, "ProgramMain"));
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(QTest::qWaitFor([&] { return acted.Menu()->isVisible(); }));
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(acted.Menu());
        ASSERT_EQ(menu->childCount(), 5);
        QAccessibleInterface* stage = menu->child(point);
        EXPECT_EQ(stage->text(QAccessible::Name), clicked.Menu()->actions().at(point)->text());
        stage->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(acted.Seen().toStdString(), byClick.toStdString());
    }
}

// The spinners as a screen reader reads them: a spin button under its name, its
// position within the ends of its range, which a value set moves as the arrows would.
TEST(AccessibleActionsTest, ASpinnerTellsItsPositionAndRangeAndIsSetAsTheArrowsSetIt) {
    Subject subject;
    QAccessibleInterface* spinner = QAccessible::queryAccessibleInterface(Find<QWidget>(subject.window, "V(4)"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->role(), QAccessible::SpinBox);
    EXPECT_EQ(spinner->text(QAccessible::Name), QStringLiteral("Включить звук, набрав, мл"));
    QAccessibleValueInterface* value = spinner->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 500);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 20000);
    EXPECT_EQ(value->minimumStepSize().toInt(), 10);
    value->setCurrentValue(1234);  // to the nearest position the arrows reach
    EXPECT_EQ(subject.state.V[4], 1230);
    EXPECT_EQ(subject.state.T2[4], "1230");
    EXPECT_EQ(subject.moved.count(), 1);
    value->setCurrentValue(50000);
    EXPECT_EQ(subject.state.V[4], 20000) << "no further than the range";
    EXPECT_EQ(value->currentValue().toInt(), 20000);
}

}  // namespace
