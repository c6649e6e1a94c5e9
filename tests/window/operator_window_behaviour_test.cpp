/*
 * Works a live OperatorWindow by mouse, keyboard and direct calls, and checks that the control
 * state, the labels and the signals agree. The fixture gives each test a fresh state and a shown
 * window that edits that same state object. Tests therefore either act on a control and read the
 * state, or change the state and call ShowState to bring the controls up to date. Controls are
 * looked up by object name, such as "V(2)" for a spinner and "T2(2)" for the label with its text.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "controller/control_state.h"
#include "tests/window/window_test_support.h"
#include "window/operator_window.h"
#include "window/setpoint_spinner.h"

namespace {

using otbor::testing::Find;

// QTest types only ASCII; the operator types Cyrillic.
void Type(QWidget* control, const QString& text) {
    // The letter travels in the event's text, since the key code is left unknown. sendEvent
    // delivers at once, so the control has handled the whole text when this returns.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(control, &release);
    }
}

// One operator action on a spinner: a click on one of its arrows or a key.
struct Press {
    const char* name;
    // When set, the action is a left click at this point in the spinner's own pixels and `key` is
    // ignored; when empty, the key is pressed.
    std::optional<QPoint> click;
    Qt::Key key = Qt::Key_unknown;
};

// A spinner is 17×16 pixels (255×240 twips in the layout table), so y = 3 falls in its upper half
// and y = 12 in its lower half.
const Press kUpperArrow{"upper arrow", QPoint(8, 3)};
const Press kLowerArrow{"lower arrow", QPoint(8, 12)};
const Press kKeyUp{"Up", std::nullopt, Qt::Key_Up};
const Press kKeyDown{"Down", std::nullopt, Qt::Key_Down};
// Left raises the position and Right lowers it, as the cases below expect: 780 becomes 781 with
// Left and 779 with Right.
const Press kKeyLeft{"Left", std::nullopt, Qt::Key_Left};
const Press kKeyRight{"Right", std::nullopt, Qt::Key_Right};
const Press kPageUp{"PageUp", std::nullopt, Qt::Key_PageUp};
const Press kPageDown{"PageDown", std::nullopt, Qt::Key_PageDown};

class OperatorWindowTest : public ::testing::Test {
protected:
    void SetUp() override { window.show(); }

    QString Shown(const char* name) { return Find<QLabel>(window, name)->text(); }

    // The index is the one used in the state's V and T2 arrays, so V(2) goes with V[2] and T2[2].
    otbor::SetpointSpinner* Spinner(int index) {
        const std::string name = "V(" + std::to_string(index) + ")";
        return Find<otbor::SetpointSpinner>(window, name.c_str());
    }

    // Sets the position through the same rule that writes the setpoint's text, so V and T2 agree
    // before the window is refreshed. Tests that need them to disagree, or that imitate a restore,
    // write the state directly.
    void PlaceSpinner(int index, int position) {
        otbor::MoveSpinner(state, index, position);
        window.ShowState();
    }

    void Operate(int index, const Press& press, int times = 1) {
        otbor::SetpointSpinner* spinner = Spinner(index);
        for (int i = 0; i < times; ++i) {
            if (press.click) {
                QTest::mouseClick(spinner, Qt::LeftButton, {}, *press.click);
            } else {
                QTest::keyClick(spinner, press.key);
            }
        }
    }

    // Declared before the window because the window is built on it: members are constructed in
    // this order and destroyed in reverse, so the state outlives its user.
    otbor::ControlState state;
    otbor::OperatorWindow window{state};
};

// V(0) and V(4) move by 10 and the others by 1. A step that would pass an end lands on it: V(0)
// goes from 195 to 200, and V(4) from 19990 reaches 20000 and stays there for the other two
// presses.
TEST_F(OperatorWindowTest, SpinnersMoveWithinTheirRanges) {
    const struct {
        int index;
        int start;
        const Press& press;
        int times;
        // Positions are whole numbers. For V(0) to V(3) the text is a tenth of the position,
        // without a trailing zero: 781 shows "78.1" and 790 shows "79". For V(4) the text is the
        // position itself.
        int position;
        const char* shown;
    } kCases[] = {
        {1, 780, kUpperArrow, 1, 781, "78.1"},
        {1, 780, kUpperArrow, 10, 790, "79"},
        {1, 780, kLowerArrow, 1, 779, "77.9"},
        {1, 1000, kUpperArrow, 1, 1000, "100"},
        {2, 200, kLowerArrow, 3, 200, "20"},
        {0, 50, kLowerArrow, 1, 50, "5"},
        {0, 50, kUpperArrow, 1, 60, "6"},
        {0, 195, kUpperArrow, 1, 200, "20"},
        {0, 55, kLowerArrow, 1, 50, "5"},
        {3, 1, kUpperArrow, 4, 5, "0.5"},
        {3, 5, kUpperArrow, 1, 5, "0.5"},
        {3, 3, kLowerArrow, 5, 1, "0.1"},
        {4, 500, kUpperArrow, 1, 510, "510"},
        {4, 20000, kUpperArrow, 1, 20000, "20000"},
        {4, 19990, kUpperArrow, 3, 20000, "20000"},
        {4, 0, kLowerArrow, 1, 0, "0"},
        {2, 780, kKeyUp, 1, 781, "78.1"},
        {2, 780, kKeyDown, 2, 778, "77.8"},
        {2, 780, kKeyLeft, 1, 781, "78.1"},
        {2, 780, kKeyRight, 1, 779, "77.9"},
        {0, 50, kPageUp, 2, 70, "7"},
        {0, 200, kPageUp, 1, 200, "20"},
        {4, 500, kPageDown, 1, 490, "490"},
        {4, 0, kPageDown, 1, 0, "0"},
        {3, 2, kPageDown, 1, 1, "0.1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "V(" << c.index << ") from " << c.start << ", "
                                        << c.times << " × " << c.press.name);
        // Each row sets its own start, so it does not depend on where the row before left the
        // spinner.
        PlaceSpinner(c.index, c.start);
        Operate(c.index, c.press, c.times);
        // The position is checked in the state and in the widget, the text in the state and on the
        // label; a missed update in one of them would leave the others looking right.
        EXPECT_EQ(state.V[static_cast<std::size_t>(c.index)], c.position);
        EXPECT_EQ(Spinner(c.index)->Position(), c.position);
        EXPECT_EQ(state.T2[static_cast<std::size_t>(c.index)], c.shown);
        const std::string label = "T2(" + std::to_string(c.index) + ")";
        EXPECT_EQ(Shown(label.c_str()), QString::fromUtf8(c.shown));
    }
}

TEST_F(OperatorWindowTest, ToleranceRunsThroughItsFiveSteps) {
    PlaceSpinner(3, 1);
    EXPECT_EQ(Shown("T2(3)"), "0.1");
    // Five presses from 0.1: four reach 0.5 and the fifth has to stay there.
    for (const char* shown : {"0.2", "0.3", "0.4", "0.5", "0.5"}) {
        Operate(3, kUpperArrow);
        EXPECT_EQ(Shown("T2(3)"), shown);
    }
}

// A press that cannot move the position must not run the setpoint rule: the text a
// restore left behind stays as it was.
TEST_F(OperatorWindowTest, PressAtAnEndRunsNoSetpointRule) {
    PlaceSpinner(4, 20000);
    // No position gives this text, so a run of the setpoint rule would visibly replace it.
    state.T2[4] = "restored";
    window.ShowState();
    // Attached after the spinner is placed, so that it counts only what the two presses below
    // announce.
    QSignalSpy moves(Spinner(4), &otbor::SetpointSpinner::Moved);
    Operate(4, kUpperArrow);
    Operate(4, kPageUp);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(state.T2[4], "restored");
    EXPECT_EQ(Shown("T2(4)"), "restored");
}

TEST_F(OperatorWindowTest, HoldingAnArrowRepeatsUntilReleased) {
    otbor::SetpointSpinner* spinner = Spinner(4);
    QTest::mousePress(spinner, Qt::LeftButton, {}, *kUpperArrow.click);
    // The threshold starts at 500 and moves by 10, so 530 takes three steps, more than the press
    // alone gives. qWaitFor keeps the event loop running, which the repetition needs; the 5000 ms
    // only guard against hanging.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.V[4] >= 530; }, 5000));
    QTest::mouseRelease(spinner, Qt::LeftButton, {}, *kUpperArrow.click);
    const int released = state.V[4];
    // The event loop runs on for 200 ms, so a repetition that outlived the release would change
    // the position here.
    QTest::qWait(200);
    EXPECT_EQ(state.V[4], released);
    EXPECT_EQ(Shown("T2(4)"), QString::number(released));
}

TEST_F(OperatorWindowTest, SpinnerShowsWhenItHasTheFocus) {
    // A widget gets the keyboard focus only in an active window; without this wait both pictures
    // could show an unfocused spinner.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    otbor::SetpointSpinner* spinner = Spinner(0);
    spinner->setFocus();
    const QImage focused = spinner->grab().toImage();
    Spinner(1)->setFocus();
    // Only a difference between the two pictures is required, not a particular way of drawing the
    // focus.
    EXPECT_NE(spinner->grab().toImage(), focused);
}

TEST_F(OperatorWindowTest, SpinnerShowsARestoredPosition) {
    // Position and text are written straight into the state, as a restore does. The press further
    // down then shows that the spinner steps on from 785, not from its earlier position.
    state.V[2] = 785;
    state.T2[2] = "78.5";
    window.ShowState();
    EXPECT_EQ(Spinner(2)->Position(), 785);
    EXPECT_EQ(Shown("T2(2)"), "78.5");
    Operate(2, kUpperArrow);
    EXPECT_EQ(Shown("T2(2)"), "78.6");
}

TEST_F(OperatorWindowTest, AlarmTickAndUntickBothClearTheCount) {
    auto* alarm = Find<QCheckBox>(window, "Che");
    // The first click ticks the box and the second unticks it. The count is filled in again on
    // each pass, otherwise the second pass would find the zeros of the first.
    for (bool checked : {true, false}) {
        state.volu = "123.45";
        state.TimeRest = "00:12:00";
        window.ShowState();
        // Aims at the box's indicator near the left edge; by default mouseClick would press the
        // middle of the control.
        QTest::mouseClick(alarm, Qt::LeftButton, {}, QPoint(6, alarm->height() / 2));
        EXPECT_EQ(state.Che, checked);
        EXPECT_EQ(alarm->isChecked(), checked);
        EXPECT_EQ(state.volu, "0");
        EXPECT_EQ(state.TimeRest, "0");
        EXPECT_EQ(Shown("volu"), "0");
        EXPECT_EQ(Shown("TimeRest"), "0");
    }
}

// Every readout gets a value that a reset would visibly change, so a field cleared by mistake
// cannot go unnoticed.
TEST_F(OperatorWindowTest, StatisticsResetTouchesOnlyItsFourFields) {
    state.ciklov = "3";
    state.cici = "250";
    state.La = "00:10:25";
    state.ml = "41.4";
    state.mlcikl = "2.07";
    state.otb = "992.2";
    state.srotb = "953.1";
    state.volu = "41.4";
    state.TimeRest = "00:28:10";
    state.otkr = "713";
    state.T = {"", "77.5", "78.125"};
    state.Che = true;
    state.Ch = true;
    state.Text = "проба";
    window.ShowState();
    // Copied before the click, then changed in the four fields the button resets. Note that cici
    // goes back to "1", not "0".
    otbor::ControlState expected = state;
    expected.ciklov = "0";
    expected.cici = "1";
    expected.ml = "0";
    expected.srotb = "0";

    QTest::mouseClick(Find<QPushButton>(window, "Command1"), Qt::LeftButton);

    const struct {
        const char* name;
        const std::string& actual;
        const std::string& wanted;
    } kFields[] = {
        {"ciklov", state.ciklov, expected.ciklov},
        {"cici", state.cici, expected.cici},
        {"La", state.La, expected.La},
        {"ml", state.ml, expected.ml},
        {"mlcikl", state.mlcikl, expected.mlcikl},
        {"otb", state.otb, expected.otb},
        {"srotb", state.srotb, expected.srotb},
        {"volu", state.volu, expected.volu},
        {"TimeRest", state.TimeRest, expected.TimeRest},
        {"otkr", state.otkr, expected.otkr},
        {"cikl", state.cikl, expected.cikl},
        {"T(1)", state.T[1], expected.T[1]},
        {"T(2)", state.T[2], expected.T[2]},
    };
    for (const auto& field : kFields) {
        EXPECT_EQ(field.actual, field.wanted) << field.name;
        // The label is compared as well as the state: the click itself has to refresh the window,
        // since no ShowState is called after it.
        EXPECT_EQ(Shown(field.name), QString::fromStdString(field.wanted)) << field.name;
    }
    EXPECT_EQ(state.V, expected.V);
    EXPECT_EQ(state.T2, expected.T2);
    EXPECT_TRUE(state.Che);
    EXPECT_TRUE(state.Ch);
    EXPECT_EQ(state.Text, "проба");
}

TEST_F(OperatorWindowTest, NoteAndItsCheckBoxEditTheState) {
    auto* noteWanted = Find<QCheckBox>(window, "Ch");
    QTest::mouseClick(noteWanted, Qt::LeftButton, {}, QPoint(6, noteWanted->height() / 2));
    EXPECT_TRUE(state.Ch);

    auto* note = Find<QPlainTextEdit>(window, "Text");
    Type(note, QStringLiteral("сменил куб"));
    // Return goes through QTest as a real key and has to end up in the state as a single "\n".
    QTest::keyClick(note, Qt::Key_Return);
    Type(note, QStringLiteral("долил 2 л"));
    EXPECT_EQ(state.Text, "сменил куб\nдолил 2 л");
}

TEST_F(OperatorWindowTest, ShowStateBringsBackAClearedNote) {
    auto* noteWanted = Find<QCheckBox>(window, "Ch");
    auto* note = Find<QPlainTextEdit>(window, "Text");
    noteWanted->click();
    Type(note, QStringLiteral("в лог"));
    ASSERT_TRUE(state.Ch);

    // The save takes the note and clears it in the state.
    state.Ch = false;
    state.Text.clear();
    window.ShowState();
    EXPECT_FALSE(noteWanted->isChecked());
    EXPECT_TRUE(note->toPlainText().isEmpty());
    // Refreshing the controls makes them report changes of their own; this checks that no old
    // value was written back into the state on the way.
    EXPECT_FALSE(state.Ch);
    EXPECT_TRUE(state.Text.empty());
}

TEST_F(OperatorWindowTest, ShowStateLeavesAnUnchangedNoteWhereTheOperatorIsTyping) {
    auto* note = Find<QPlainTextEdit>(window, "Text");
    Type(note, QStringLiteral("абвгд"));
    QTextCursor cursor = note->textCursor();
    // Puts the cursor after "аб". Had ShowState set the same text again, the cursor would have
    // left this place and the next letter would land elsewhere.
    cursor.setPosition(2);
    note->setTextCursor(cursor);

    window.ShowState();
    EXPECT_EQ(note->textCursor().position(), 2);
    Type(note, QStringLiteral("ё"));
    EXPECT_EQ(state.Text, "абёвгд");
}

TEST_F(OperatorWindowTest, ShowStateShowsEveryReadout) {
    // Element 0 stays empty: the window has labels only for T(1) and T(2).
    state.T = {"", "77.125", "78.25"};
    state.cikl = "2400";
    state.otkr = "713";
    state.ciklov = "4";
    state.cici = "17";
    state.La = "00:00:42";
    state.ml = "11.73";
    state.mlcikl = "2.76";
    state.otb = "992.2";
    state.srotb = "993.6";
    state.volu = "11.73";
    state.TimeRest = "99:99:99";
    state.Che = true;
    window.ShowState();
    const struct {
        const char* name;
        const char* shown;
    } kShown[] = {
        {"T(1)", "77.125"},       {"T(2)", "78.25"}, {"cikl", "2400"},   {"otkr", "713"},
        {"ciklov", "4"},          {"cici", "17"},    {"La", "00:00:42"}, {"ml", "11.73"},
        {"mlcikl", "2.76"},       {"otb", "992.2"},  {"srotb", "993.6"}, {"volu", "11.73"},
        {"TimeRest", "99:99:99"},
    };
    for (const auto& readout : kShown)
        EXPECT_EQ(Shown(readout.name), readout.shown) << readout.name;
    EXPECT_TRUE(Find<QCheckBox>(window, "Che")->isChecked());
}

TEST_F(OperatorWindowTest, ClosingIsAnnouncedOnceAndNeverRefused) {
    QSignalSpy closing(&window, &otbor::OperatorWindow::Closing);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    // Shown again so that the second close is a real one; the signal must still have come only
    // once.
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closing.count(), 1);
}

// The heating permit: reached by Tab after the note's check box and toggled by Space,
// found by its name as a screen reader finds it, its state in words and colour beside
// it. The click only asks: the box shows what the program answers.
TEST_F(OperatorWindowTest, TheHeaterControlIsReachedByKeyboardAndShowsTheProgramsAnswer) {
    auto* heater = Find<QCheckBox>(window, "Heater");
    EXPECT_FALSE(heater->isEnabled()) << "no heater output";
    EXPECT_EQ(Shown("HeaterState"), "не подключён");

    // The first argument says whether there is a heater output, which enables the box; the second
    // whether heating is permitted, which ticks it.
    window.ShowHeater(true, false);
    EXPECT_TRUE(heater->isEnabled());
    EXPECT_TRUE(heater->text().startsWith(QStringLiteral("Нагрев")));
    EXPECT_EQ(Shown("HeaterState"), "выключен");
    const QColor off = Find<QLabel>(window, "HeaterState")->palette().color(QPalette::Window);
    // Bounds rather than an exact colour: clearly red when off, and clearly green further down
    // when permitted, while the shade stays free.
    EXPECT_GT(off.red(), 200);
    EXPECT_LT(off.green(), 160);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(heater);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Нагрев разрешён"));
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_FALSE(accessible->state().checked);

    QSignalSpy asked(&window, &otbor::OperatorWindow::HeaterClicked);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Find<QWidget>(window, "Ch")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), heater);
    QTest::keyClick(heater, Qt::Key_Space);
    ASSERT_EQ(asked.count(), 1);
    // The signal's argument is the permit being asked for: true, as the box was unticked.
    EXPECT_TRUE(asked.at(0).at(0).toBool());

    window.ShowHeater(true, true);
    EXPECT_TRUE(heater->isChecked());
    EXPECT_TRUE(accessible->state().checked);
    EXPECT_EQ(Shown("HeaterState"), "разрешён");
    const QColor on = Find<QLabel>(window, "HeaterState")->palette().color(QPalette::Window);
    EXPECT_GT(on.green(), 200);
    EXPECT_LT(on.red(), 160);

    window.ShowHeater(true, false);  // withdrawn, or the request refused
    EXPECT_FALSE(heater->isChecked());
}

// The wait and «Запомнить» after the heating permit in the Tab order, found by their
// names; the wait's box follows the click at once, «Запомнить» only asks, and says in
// its tooltip why it cannot.
TEST_F(OperatorWindowTest, TheWarmUpWaitAndRememberAreReachedByKeyboardAndNamed) {
    auto* wait = Find<QCheckBox>(window, "WarmUpWait");
    auto* remember = Find<QPushButton>(window, "Remember");
    window.ShowHeater(true, false);
    window.ShowWarmUpWait(true);
    EXPECT_TRUE(wait->isChecked());
    // Set back to unticked, so that the Space below has to tick it.
    window.ShowWarmUpWait(false);
    EXPECT_FALSE(remember->isEnabled()) << "before the session offers it";

    QAccessibleInterface* waitAccessible = QAccessible::queryAccessibleInterface(wait);
    ASSERT_NE(waitAccessible, nullptr);
    EXPECT_EQ(waitAccessible->text(QAccessible::Name), QStringLiteral("Ждать прогрева колонны"));
    QAccessibleInterface* rememberAccessible = QAccessible::queryAccessibleInterface(remember);
    ASSERT_NE(rememberAccessible, nullptr);
    EXPECT_EQ(rememberAccessible->text(QAccessible::Name), QStringLiteral("Запомнить порог насадки"));
    EXPECT_EQ(rememberAccessible->role(), QAccessible::Button);

    window.OfferToRemember(false, QStringLiteral("причина"));
    EXPECT_EQ(remember->toolTip(), QStringLiteral("причина"));
    // The reason has to reach a screen reader too, not just the mouse's tooltip.
    EXPECT_EQ(rememberAccessible->text(QAccessible::Description), QStringLiteral("причина"));
    // Besides changing the tooltip this enables the button, without which Tab would skip it below.
    window.OfferToRemember(true, QStringLiteral("Порог насадки станет 78.4 °C"));
    EXPECT_TRUE(remember->isEnabled());

    QSignalSpy waited(&window, &otbor::OperatorWindow::WarmUpWaitClicked);
    QSignalSpy remembered(&window, &otbor::OperatorWindow::RememberClicked);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Find<QWidget>(window, "Heater")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), wait);
    QTest::keyClick(wait, Qt::Key_Space);
    ASSERT_EQ(waited.count(), 1);
    EXPECT_TRUE(waited.at(0).at(0).toBool());
    // Ticked with no ShowWarmUpWait after the key, unlike the heater's box, which waits for the
    // program's answer.
    EXPECT_TRUE(wait->isChecked());
    QTest::keyClick(wait, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), remember);
    QTest::keyClick(remember, Qt::Key_Space);
    EXPECT_EQ(remembered.count(), 1);
    // 780 is the position the threshold started with.
    EXPECT_EQ(state.V[2], 780) << "the session sets the threshold, not the window";
}

// Moved from outside as the operator's hand moves it: the state follows and the move is
// announced, so that whoever listens to the spinner hears it.
TEST_F(OperatorWindowTest, ASpinnerMovedForTheOperatorIsAnnouncedLikeHisOwnMove) {
    QSignalSpy moved(&window, &otbor::OperatorWindow::SpinnerMoved);
    window.MoveSpinnerTo(2, 784);
    EXPECT_EQ(state.V[2], 784);
    EXPECT_EQ(state.T2[2], "78.4");
    EXPECT_EQ(Shown("T2(2)"), QStringLiteral("78.4"));
    EXPECT_EQ(Spinner(2)->Position(), 784);
    ASSERT_EQ(moved.count(), 1);
    // The signal carries the spinner's index, not its new position; a listener reads the position
    // from the state.
    EXPECT_EQ(moved.at(0).at(0).toInt(), 2);
}

}  // namespace
