// The run program's frame in the operator's window and its settings page: what each
// state of a run shows, the commands it asks for, by the keyboard too, and the names a
// screen reader finds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "controller/control_state.h"
#include "tests/window/window_test_support.h"
#include "window/operator_window.h"
#include "window/program_frame.h"
#include "window/program_settings_window.h"

namespace {

using otbor::ProgramFrame;
using otbor::ProgramShown;
using otbor::testing::Find;

class ProgramFrameTest : public ::testing::Test {
protected:
    ProgramFrame& Frame() { return window.Program(); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(window, name); }
    QString Shown(const char* name) { return Find<QLabel>(window, name)->text(); }

    otbor::ControlState state;
    otbor::OperatorWindow window{state};
};

TEST_F(ProgramFrameTest, EachStateOfARunShowsItsStageAndTheCommandItWantsMost) {
    const struct {
        const char* name;
        ProgramShown shown;
        const char* stage;
        const char* main;
        bool next;
        bool stop;
    } cases[] = {
        {"no run", {}, "Прогон не идёт", "Начать прогон…", false, false},
        {"a stage going on", {true, false, false, false, "Головы", "4:10", "12 мл, 120 мл/ч", "60 мл голов"},
         "Головы, 4:10", "Пауза", true, true},
        {"paused", {true, true, false, false, "Тело", "1:02:03", "", ""}, "Тело — пауза, 1:02:03", "Продолжить", true, true},
        {"a jar change", {true, false, true, false, "Смените ёмкость: тело", "0:30", "", ""}, "Смените ёмкость: тело, 0:30",
         "Ёмкость сменена", true, true},
        {"the end", {true, false, false, true, "Конец", "5:00", "", ""}, "Конец, 5:00", "Начать прогон…", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Frame().Show(c.shown);
        EXPECT_EQ(Shown("ProgramStage"), QString::fromUtf8(c.stage));
        EXPECT_EQ(Button("ProgramMain")->text(), QString::fromUtf8(c.main));
        EXPECT_EQ(Button("ProgramNext")->isEnabled(), c.next);
        EXPECT_EQ(Button("ProgramStop")->isEnabled(), c.stop);
    }
    Frame().Show({true, false, false, false, "Головы", "4:10", "12 мл, 120 мл/ч", "60 мл голов"});
    EXPECT_EQ(Shown("ProgramProgress"), QStringLiteral("12 мл, 120 мл/ч; до: 60 мл голов"));
}

TEST_F(ProgramFrameTest, TheMainButtonAsksForWhatItSays) {
    QSignalSpy pause(&Frame(), &ProgramFrame::PauseAsked);
    QSignalSpy resume(&Frame(), &ProgramFrame::ResumeAsked);
    QSignalSpy jar(&Frame(), &ProgramFrame::JarChanged);
    Frame().Show({true, false, false, false, "Тело", "1:00", "", ""});
    Button("ProgramMain")->click();
    Frame().Show({true, true, false, false, "Тело", "1:00", "", ""});
    Button("ProgramMain")->click();
    Frame().Show({true, false, true, false, "Смените ёмкость: хвосты", "0:10", "", ""});
    Button("ProgramMain")->click();
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(resume.count(), 1);
    EXPECT_EQ(jar.count(), 1);
}

// The start menu by the keyboard alone: Tab to «Начать прогон…», Space opens its menu,
// the arrow keys pick a stage and Enter starts there.
TEST_F(ProgramFrameTest, ARunStartsFromTheStagePickedByTheKeyboard) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy started(&Frame(), &ProgramFrame::StartAsked);
    Find<QWidget>(window, "WarmUpWait")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Button("ProgramMain"));
    EXPECT_EQ(Button("ProgramMain")->accessibleName(), QStringLiteral("Начать прогон"));
    QTest::keyClick(Button("ProgramMain"), Qt::Key_Space);
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 4; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_EQ(started.count(), 1);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(started.front().front().toInt(), 3);  // «с тела»
    const QList<QAction*> points = Find<QMenu>(window, "ProgramStartMenu")->actions();
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[3]->text(), QStringLiteral("с тела"));
}

TEST_F(ProgramFrameTest, EveryControlHasANameAScreenReaderSays) {
    for (const char* name : {"ProgramMain", "ProgramNext", "ProgramStop", "ProgramSettings"}) {
        EXPECT_FALSE(Button(name)->accessibleName().isEmpty()) << name;
    }
    for (const char* name : {"ProgramStage", "ProgramProgress", "Still"}) {
        EXPECT_FALSE(Find<QLabel>(window, name)->accessibleName().isEmpty()) << name;
    }
}

TEST(ProgramSettingsWindowTest, EverySettingIsEditedUnderItsNameAndAChangeIsToldAtOnce) {
    otbor::ProgramSettingsWindow page;
    otbor::program::ProgramSettings settings;
    page.ShowSettings(settings);
    for (const otbor::program::Setting& setting : otbor::program::Settings()) {
        QWidget* editor = Find<QWidget>(page, std::string(setting.name).c_str());
        EXPECT_EQ(editor->accessibleName(), QString::fromUtf8(setting.label.data(), static_cast<qsizetype>(setting.label.size())))
            << setting.name;
    }
    QSignalSpy changed(&page, &otbor::ProgramSettingsWindow::Changed);
    Find<QDoubleSpinBox>(page, "charge-litres")->setValue(1.5);
    Find<QCheckBox>(page, "tails")->setChecked(false);
    Find<QComboBox>(page, "body-law")->setCurrentIndex(1);
    ASSERT_EQ(changed.count(), 3);
    const auto last = changed.back().front().value<otbor::program::ProgramSettings>();
    EXPECT_EQ(last.chargeLitres, 1.5);
    EXPECT_FALSE(last.tails);
    EXPECT_EQ(last.bodyLaw, otbor::program::BodyLaw::kPackingThreshold);
    // Shown again, the fields follow without telling a change.
    page.ShowSettings(settings);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(Find<QDoubleSpinBox>(page, "charge-litres")->value(), 30);
}

}  // namespace
