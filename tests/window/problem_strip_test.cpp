// The strip of the operator's problems under the window's layout, on the offscreen
// screen (800 × 1000, as the test main sets it): the window grows by it and shrinks back,
// and never outgrows the screen; what does not fit of the layout then scrolls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest/QTest>

#include "controller/control_state.h"
#include "tests/window/window_test_support.h"
#include "window/operator_window.h"

namespace {

using otbor::ProblemWeight;
using otbor::ShownProblem;
using otbor::testing::Find;

const ShownProblem kSave{"Ошибка сохранения", "Не удалось сохранить состояние в mytunes.log",
                         ProblemWeight::kAtRisk};
const ShownProblem kSensor{"Нет данных датчика дефлегматора, клапан закрыт на весь цикл",
                           "в файле датчиков нет показаний выше 10 °C", ProblemWeight::kAtRisk};
const ShownProblem kSleep{"Компьютер может уснуть", "нет связи с системной шиной D-Bus",
                          ProblemWeight::kNotice};

class ProblemStripTest : public ::testing::Test {
protected:
    QWidget* Strip() { return Find<QWidget>(window, "Problems"); }
    QList<QLabel*> Lines() { return Strip()->findChildren<QLabel*>(); }
    QRect Layout() {
        const QWidget* layout = Find<QWidget>(window, "Layout");
        return {layout->mapTo(&window, QPoint(0, 0)), layout->size()};
    }
    // The drawn layout, the column's frame under it and the run program's under that.
    int ContentHeight() {
        return 621 + Find<QWidget>(window, "ColumnFrame")->height() + Find<QWidget>(window, "ProgramFrame")->height();
    }
    void Show() {
        window.show();
        QApplication::processEvents();
    }

    otbor::ControlState state;
    otbor::OperatorWindow window{state};
};

TEST_F(ProblemStripTest, TheWindowGrowsByTheStripFromItsHeightAndShrinksBack) {
    for (const int height : {ContentHeight(), ContentHeight() + 10}) {  // as built, and as the operator made it
        SCOPED_TRACE(height);
        window.resize(253, height);
        Show();
        EXPECT_TRUE(Strip()->isHidden());

        window.ShowProblems({kSave});
        QApplication::processEvents();
        ASSERT_TRUE(Strip()->isVisible());
        const int grown = window.height();
        EXPECT_GT(grown, height);
        EXPECT_EQ(Strip()->geometry(), QRect(0, ContentHeight(), 253, grown - height))
            << "under the layout and the column's frame";
        EXPECT_EQ(Layout(), QRect(0, 0, 253, 621)) << "the layout keeps its place";

        window.ShowProblems({kSave, kSensor, kSleep});
        QApplication::processEvents();
        EXPECT_EQ(Strip()->geometry().top(), ContentHeight());
        EXPECT_GT(window.height(), grown);
        EXPECT_EQ(window.height() - height, Strip()->height());

        window.ShowProblems({});
        QApplication::processEvents();
        EXPECT_TRUE(Strip()->isHidden());
        EXPECT_EQ(window.size(), QSize(253, height));
    }
}

TEST_F(ProblemStripTest, EveryLineIsWrappedToTheWidthColouredByWeightAndTellsItsDetail) {
    window.resize(253, 300);
    Show();
    window.ShowProblems({kSave, kSensor, kSleep});
    QApplication::processEvents();
    const QList<QLabel*> lines = Lines();
    ASSERT_EQ(lines.size(), 3);
    const ShownProblem* kShown[] = {&kSave, &kSensor, &kSleep};
    const QImage picture = window.grab().toImage();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(kShown[i]->title.toStdString());
        QLabel* line = lines[i];
        EXPECT_EQ(line->text(), kShown[i]->title);
        EXPECT_LE(line->geometry().right(), Strip()->width() - 1);
        if (i > 0) {
            EXPECT_GT(line->y(), lines[i - 1]->geometry().bottom()) << "in order";
        }
        const QColor background =
            picture.pixelColor(line->mapTo(&window, QPoint(1, 1)) * window.devicePixelRatio());
        if (kShown[i]->weight == ProblemWeight::kAtRisk) {
            EXPECT_GT(background.red(), 150);
            EXPECT_LT(background.green(), 60);
        } else {
            EXPECT_GT(background.red(), 200);
            EXPECT_GT(background.green(), 180);
            EXPECT_LT(background.blue(), 120);
        }

        const QPoint inside = line->rect().center();
        QHelpEvent hover(QEvent::ToolTip, inside, line->mapToGlobal(inside));
        QApplication::sendEvent(line, &hover);
        EXPECT_EQ(QToolTip::text(), kShown[i]->detail);
    }
    const int oneLine = lines[0]->height();
    EXPECT_GT(lines[1]->height(), oneLine) << "the long title wraps";
}

// A problem's button stands at the right of its line, inside the strip and the window,
// with its caption whole; a click runs the action once the click is over.
TEST_F(ProblemStripTest, AnActionIsAButtonBesideItsLine) {
    int runs = 0;
    ShownProblem overheat{"Перегрев дефлегматора", "85 °C выше порога 78 °C",
                          ProblemWeight::kAtRisk,
                          otbor::ProblemAction{"Выключить звук", "Выключить звук перегрева",
                                               [&] { ++runs; }}};
    Show();
    window.ShowProblems({overheat, kSleep});
    QApplication::processEvents();

    const QList<QPushButton*> buttons = Strip()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    QPushButton* button = buttons.front();
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "Выключить звук");
    EXPECT_EQ(button->accessibleName(), "Выключить звук перегрева");
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    EXPECT_GE(button->width(), button->sizeHint().width()) << "the caption is whole";
    const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
    EXPECT_TRUE(window.rect().contains(inWindow));
    const QLabel* line = Lines().front();
    EXPECT_EQ(line->text(), "Перегрев дефлегматора");
    EXPECT_LT(line->mapTo(&window, QPoint(line->width(), 0)).x(), inWindow.left() + 1)
        << "the button is right of the line";
    EXPECT_GT(Lines()[1]->mapTo(&window, QPoint(0, 0)).y(), inWindow.bottom()) << "above the next";

    button->click();
    EXPECT_EQ(runs, 0) << "not inside the click";
    QApplication::processEvents();
    EXPECT_EQ(runs, 1);
    window.ShowProblems({kSleep});
    QApplication::processEvents();
    EXPECT_TRUE(Strip()->findChildren<QPushButton*>().isEmpty());
}

TEST_F(ProblemStripTest, AWindowAtTheScreensFootMovesUpAsItGrows) {
    Show();
    const QRect available = window.screen()->availableGeometry();
    window.move(0, available.bottom() + 1 - window.frameGeometry().height());
    QApplication::processEvents();
    window.ShowProblems({kSave, kSleep});
    QApplication::processEvents();
    EXPECT_GT(window.height(), ContentHeight());
    EXPECT_EQ(window.frameGeometry().bottom(), available.bottom());
}

// The offscreen screen is 1000 pixels high: two dozen problems would make the window
// taller, so it is cut to the screen, and the layout scrolls with the column's and the
// run program's frames and the strip in sight under it.
TEST_F(ProblemStripTest, AWindowTallerThanTheScreenFitsItAndScrolls) {
    Show();
    const int room = window.screen()->availableGeometry().height();
    const std::vector<ShownProblem> many(24, kSave);
    window.ShowProblems(many);
    QApplication::processEvents();
    ASSERT_GT(ContentHeight() + Strip()->height(), room) << "the test needs more problems";
    EXPECT_LE(window.frameGeometry().height(), room);
    auto* scroll = Find<QScrollArea>(window, "LayoutScroll");
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the window widens instead";
    EXPECT_EQ(Layout().size(), QSize(253, 621));
    const QRect frames = Find<QWidget>(window, "AddedFrames")->geometry();
    EXPECT_EQ(frames.top(), scroll->geometry().bottom() + 1);
    EXPECT_EQ(Strip()->geometry().top(), frames.bottom() + 1);
    EXPECT_EQ(Strip()->geometry().bottom(), window.height() - 1);

    // The keyboard brings every control into sight, the note at the foot too.
    QWidget* note = Find<QWidget>(window, "Text");
    const auto inView = [&] {
        return scroll->viewport()->rect().contains(
            QRect(note->mapTo(scroll->viewport(), QPoint(0, 0)), note->size()));
    };
    ASSERT_FALSE(inView());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Find<QWidget>(window, "V(4)")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), note);
    EXPECT_TRUE(inView()) << "the whole note is in sight";

    window.ShowProblems({});
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(253, ContentHeight())) << "all of the layout shows again";
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
}

}  // namespace
