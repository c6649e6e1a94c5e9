/*
 * Drives the calibration window as an operator would, finding its widgets by object name, filling
 * them in and clicking, then reading the result text, the table, the stored calibration or the
 * valve trace. A fit has finished when the click returns, so its outcome is checked at once;
 * giving pulses goes on afterwards and needs the Qt event loop to run until the awaited state
 * appears. The window and the checks share one scratch directory, which holds both the calibration
 * and the trace. A QApplication must exist before any fixture is built, since the window is a
 * member.
 */
#include "calibrate/guide_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "storage/calibration_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;

class GuideWindowTest : public ::testing::Test {
protected:
    template <typename Widget>
    Widget* Find(const char* name) {
        // A wrong name is reported here, before the caller uses the null pointer; ASSERT cannot be
        // used in a function that returns a value.
        auto* widget = window_.findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QTableWidget* Table() { return Find<QTableWidget>("measurements"); }
    std::string Result() { return Find<QPlainTextEdit>("result")->toPlainText().toStdString(); }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }

    void AddMeasurement(int openMs, int pulses, const char* volume) {
        Find<QSpinBox>("openMs")->setValue(openMs);
        Find<QSpinBox>("pulses")->setValue(pulses);
        Click("add");
        // The new row is the last one, and its column 2 holds the volume, after the open time and
        // the pulses.
        Table()->item(Table()->rowCount() - 1, 2)->setText(QString::fromUtf8(volume));
    }

    // Lets the event loop run until `done` holds.
    static bool Await(const std::function<bool()>& done) {
        return testing::WaitFor(
            [&] {
                // Without this the window would get none of its pending events while the test
                // waits, and `done` could not become true.
                QApplication::processEvents();
                return done();
            },
            20s);
    }

    // Declared before the window, so the directory exists when the window is built and outlives
    // it.
    const testing::ScratchDirectory dir_;
    GuideWindow window_{dir_.Path(), OTBOR_CALIBRATE_BINARY};
};

TEST_F(GuideWindowTest, SuggestsPulsesForAGood50MillilitresAtTheStandardFlow) {
    EXPECT_EQ(GuideWindow::SuggestedPulses(150), 514);  // 75 ml at 0.146 ml
    // 600 ms gives 0.584 ml a pulse, and 75 / 0.584 = 128.4 is rounded up so that the volume is
    // not less than aimed at.
    EXPECT_EQ(GuideWindow::SuggestedPulses(600), 129);
    // 1 ms would need about 77,000 pulses, so the suggestion stops at its upper limit.
    EXPECT_EQ(GuideWindow::SuggestedPulses(1), 10000);
    EXPECT_NE(Result().find("калибровки нет"), std::string::npos) << Result();
}

TEST_F(GuideWindowTest, TheTableIsFittedAndKeptWithTheFiguresShown) {
    AddMeasurement(150, 1000, "81");
    AddMeasurement(600, 200, "97,2");  // the comma a Russian keyboard gives
    AddMeasurement(375, 300, "85.05");
    Click("fit");
    EXPECT_NE(Result().find("Мёртвое время: 60 мс"), std::string::npos) << Result();
    EXPECT_NE(Result().find("Калибровка записана"), std::string::npos) << Result();
    const StoredCalibration stored = ReadCalibration(dir_.Path());
    ASSERT_TRUE(stored.calibration) << stored.problem;
    EXPECT_NEAR(stored.calibration->flow.millilitresPerMs, 0.0009, 1e-12);
}

TEST_F(GuideWindowTest, AMeasurementWithoutItsVolumeIsNamed) {
    AddMeasurement(150, 1000, "81");
    AddMeasurement(600, 200, "");
    Click("fit");
    // Rows are counted from 1 as the operator sees them: the second measurement is row 2.
    EXPECT_NE(Result().find("В строке 2 не хватает числа"), std::string::npos) << Result();
    // One incomplete row stops the whole fit, and nothing is written.
    EXPECT_TRUE(ReadCalibration(dir_.Path()).Absent());
}

TEST_F(GuideWindowTest, PulsesGivenAddTheirRowForTheVolume) {
    const auto trace = dir_ / "trace.txt";
    Find<QLineEdit>("port")->setText(QString::fromStdString("trace:" + trace.string()));
    Find<QSpinBox>("openMs")->setValue(40);
    Find<QSpinBox>("pulses")->setValue(1);
    Click("give");
    // An assertion, because the items read below do not exist while the table is empty.
    ASSERT_TRUE(Await([&] { return Table()->rowCount() == 1; })) << Result();
    EXPECT_EQ(Table()->item(0, 0)->text(), "40");
    EXPECT_EQ(Table()->item(0, 1)->text(), "1");
    EXPECT_TRUE(Table()->item(0, 2)->text().isEmpty());
    EXPECT_EQ(testing::TracePulses(testing::ReadFile(trace)).size(), 1u);
}

// The pulses end when the window does, so the valve is closed then at the latest.
TEST_F(GuideWindowTest, PulsesEndWithTheWindow) {
    const auto trace = dir_ / "trace.txt";
    // A window of its own rather than the fixture's, so that the test can destroy it in the middle
    // of a pulse.
    auto window = std::make_unique<GuideWindow>(dir_.Path(), OTBOR_CALIBRATE_BINARY);
    window->findChild<QLineEdit*>("port")->setText(QString::fromStdString("trace:" + trace.string()));
    window->findChild<QSpinBox*>("openMs")->setValue(750);
    // A hundred pulses cannot end by themselves within the wait, so only the window's end can stop
    // them.
    window->findChild<QSpinBox*>("pulses")->setValue(100);
    window->findChild<QPushButton*>("give")->click();
    ASSERT_TRUE(Await([&] {
        const auto pulses = testing::TracePulses(testing::ReadFile(trace));
        // A negative `closed` marks a pulse whose closing is not yet in the trace: the valve is
        // open now.
        return !pulses.empty() && pulses.back().closed < 0;
    }));
    window.reset();
    // Read with no wait: the closing write must already be there when the window's destructor
    // returns.
    const std::string written = testing::ReadFile(trace);
    EXPECT_TRUE(written.ends_with(" 0\n")) << written;
    EXPECT_EQ(testing::TracePulses(written).size(), 1u) << written;
}

TEST_F(GuideWindowTest, PulsesRefusedSayWhyAndAddNoRow) {
    Find<QLineEdit>("port")->setText("io:888");
    Click("give");
    // No row will come to wait for, so the button being enabled again is the sign that the attempt
    // is over.
    ASSERT_TRUE(Await([&] { return Find<QPushButton>("give")->isEnabled(); }));
    EXPECT_NE(Result().find("не годится"), std::string::npos) << Result();
    EXPECT_EQ(Table()->rowCount(), 0);
}

}  // namespace
}  // namespace otbor
