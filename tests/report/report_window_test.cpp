/*
 * Drives the report window over real log files in a scratch directory. Records come from
 * FastController or straight from LogRecord, go into mylog.log, and the window opened on that path
 * has to show them. Growth is tested by appending to the same file and waiting, with the event
 * loop running, until the chart or the follower has caught up. The input tests share a fixture
 * that opens the window, sends it wheel and mouse events or picks a run, and then checks the
 * chart's time view, title, read-out and series.
 */
#include "report/report_window.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QAbstractSeries>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>
#include <QXYSeries>

#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

#include "controller/text_forms.h"
#include "storage/log_record.h"

#include "report/report_chart.h"
#include "tests/support/fast_controller.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

// Summed over the pieces, so the count does not depend on where the chart breaks the packing line.
qsizetype PackingPoints(const ReportChart& chart) {
    qsizetype points = 0;
    for (const QList<QPointF>& piece : chart.PackingPieces()) points += piece.size();
    return points;
}

TEST(ReportWindowTest, FollowsTheLogAsTheControllerAppendsToIt) {
    const testing::ScratchDirectory dir;
    testing::FastController column(dir / "temp.txt");
    // A record is written per cycle of 5 + 1 periods, so 60 periods leave the 10 records the chart
    // must show.
    for (int i = 0; i < 6 * 10; ++i) column.Period(60, 78.1);
    testing::WriteFile(dir / "mylog.log", column.Log());

    ReportOptions options;
    options.log = dir / "mylog.log";
    ReportWindow window(options);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Ход отбора — otbor-report");
    EXPECT_EQ(PackingPoints(window.Chart()), 10);

    // The size is taken before the next cycle runs, so that substr(before) below is just the one
    // new record.
    const std::size_t before = column.Log().size();
    for (int i = 0; i < 6; ++i) column.Period(60, 78.1);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the wait starts. Binary mode keeps line ends as they are, which the byte count below relies
    // on.
    std::ofstream(dir / "mylog.log", std::ios::binary | std::ios::app) << column.Log().substr(before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PackingPoints(window.Chart()) == 11; }, 10000));
    // Only what was appended has been read.
    EXPECT_EQ(window.Follower().BytesRead(), column.Log().size());
}

TEST(ReportWindowTest, WaitingForTheLogNamesWhereItIsAwaited) {
    const testing::ScratchDirectory dir;
    ReportOptions options;
    options.log = dir / "mylog.log";
    ReportWindow window(options);
    window.show();
    const std::string awaited = "Жду журнал " + (dir / "mylog.log").string() + ": его пока нет";
    EXPECT_EQ(window.Chart().Title().toStdString(), awaited);

    // A file that exists but is empty is a different state from a missing one, and the title has
    // to change without any record arriving.
    testing::WriteFile(dir / "mylog.log", "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Chart().Title() == "Журнал mylog.log: записей пока нет"; }, 10000))
        << window.Chart().Title().toStdString();
}

// A day at the shortest cycle, written straight by the log writer: the packing swinging
// around its threshold, the volume growing to some thousands of millilitres.
std::string DayOfRecords() {
    ControlState state;
    state.T3 = "21.5";
    std::string log;
    constexpr int kCycleSeconds = 15;
    // Both ends count: 15, 30 and so on up to 86400 make 5760 records, the number the test below
    // expects.
    for (int second = kCycleSeconds; second <= 24 * 3600; second += kCycleSeconds) {
        state.La = TimeForm(second / 86400.0);
        state.T[1] = NumberText(62 + std::sin(second / 900.0));
        state.T[2] = NumberText(78.1 + 0.1 * std::sin(second / 1800.0));
        // The open time changes every half hour of operating time, so the day has steps in it and
        // not one flat line.
        state.otkr = second % 3600 < 1800 ? "750" : "400";
        state.ml = NumberText(second * 0.29);
        log += LogRecord(state);
    }
    return log;
}

// The window once took minutes and a gigabyte for a day's log; on any machine this runs
// on it opens within seconds (the bench has the figure).
TEST(ReportWindowTest, ADaysLogOpensTheWindowPromptly) {
    const testing::ScratchDirectory dir;
    testing::WriteFile(dir / "mylog.log", DayOfRecords());
    ReportOptions options;
    options.log = dir / "mylog.log";

    // Started before the constructor, so reading the log, laying out the chart and painting it all
    // count towards the limit; writing the file does not.
    QElapsedTimer opening;
    opening.start();
    ReportWindow window(options);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage painted = window.grab().toImage();
    EXPECT_LT(opening.elapsed(), 20000);

    EXPECT_EQ(window.Follower().Reader().Records().size(), 24u * 3600 / 15);
    // A blank window would give very few colours. Every fourth pixel both ways is enough to tell,
    // and more than 20 colours means that something was drawn.
    std::set<QRgb> colours;
    for (int y = 0; y < painted.height(); y += 4)
        for (int x = 0; x < painted.width(); x += 4) colours.insert(painted.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
}

// Records every 15 s from `fromSecond` to `toSecond` of one run's operating time.
std::string RecordsOfRun(int fromSecond, int toSecond, double volumeAtStart = 0) {
    ControlState state;
    state.T3 = "21.5";
    std::string log;
    for (int second = fromSecond; second <= toSecond; second += 15) {
        state.La = TimeForm(second / 86400.0);
        state.T[1] = "62.0";
        state.T[2] = NumberText(78.1 + 0.1 * std::sin(second / 300.0));
        state.otkr = "400";
        // volumeAtStart lets an appended stretch carry on the volume of the one before. After 15
        // to 3600 s it stands at 3585 * 0.05 = 179.25 ml, and the next stretch starts there.
        state.ml = NumberText(volumeAtStart + (second - fromSecond) * 0.05);
        log += LogRecord(state);
    }
    return log;
}

// Opens the window on a log at a fixed size and sends input to the view's viewport, where a scroll
// area receives its mouse and wheel events. Positions are in viewport pixels.
class ReportWindowInputTest : public ::testing::Test {
protected:
    void Open(const std::string& log) {
        testing::WriteFile(dir_ / "mylog.log", log);
        ReportOptions options;
        options.log = dir_ / "mylog.log";
        window_ = std::make_unique<ReportWindow>(options);
        window_->resize(1000, 700);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void Append(const std::string& records) {
        // Counted before the write; the wait then ends once the follower has read at least one
        // more record, so later checks see the window after its update.
        const std::size_t before = window_->Follower().Reader().Records().size();
        std::ofstream(dir_ / "mylog.log", std::ios::binary | std::ios::app) << records;
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Follower().Reader().Records().size() > before; }, 10000));
    }
    QWidget* Viewport() { return window_->View().viewport(); }
    // A point over the temperatures, `share` of the way across the window.
    QPoint Over(double share) {
        return QPoint(static_cast<int>(Viewport()->width() * share), Viewport()->height() / 4);
    }
    void Wheel(const QPoint& at, int notches) {
        // Qt counts a wheel notch as 120 units of angle. sendEvent delivers at once, so the view
        // has already changed when this returns.
        QWheelEvent wheel(at, Viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Viewport(), &wheel);
    }
    double SecondsUnder(const QPoint& at) {
        // The point goes from viewport to scene to chart coordinates before the chart turns it
        // into a time. Outside the plot there may be none: the check fails and -1 stands in for
        // the missing value.
        const std::optional<double> seconds =
            window_->Chart().SecondsAt(window_->Chart().mapFromScene(window_->View().mapToScene(at)));
        EXPECT_TRUE(seconds);
        return seconds.value_or(-1);
    }
    const TimeView& View() { return window_->Chart().View(); }

    const testing::ScratchDirectory dir_;
    std::unique_ptr<ReportWindow> window_;
};

// The wheel zooms about the pointer, a drag moves the time the chart shows with the
// pointer, a double click returns to the whole run; the read-out names the record there.
TEST_F(ReportWindowInputTest, WheelZoomsDragPansAndADoubleClickShowsTheWholeRun) {
    Open(RecordsOfRun(15, 3600));
    ASSERT_TRUE(View().Whole());
    const QPoint at = Over(0.6);
    const double under = SecondsUnder(at);
    Wheel(at, 3);
    EXPECT_FALSE(View().Whole());
    // Each notch keeps 0.8 of the width: 3585 s becomes about 1836 s after three.
    EXPECT_NEAR(View().To() - View().From(), (3600 - 15) * 0.8 * 0.8 * 0.8, 60);
    EXPECT_NEAR(SecondsUnder(at), under, 10);  // the time under the pointer stays

    // Both values are read before the drag. Moving 100 pixels to the right brings earlier times
    // into view, so From() falls by 100 pixels' worth of seconds.
    const double from = View().From();
    const double secondsPerPixel = window_->Chart().SecondsPerPixel();
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(Viewport(), at + QPoint(100, 0));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(100, 0));
    EXPECT_NEAR(View().From(), from - 100 * secondsPerPixel, 1);
    EXPECT_NE(window_->Chart().ReadOut().indexOf("время работы"), -1) << window_->Chart().ReadOut().toStdString();
    EXPECT_NE(window_->Chart().ReadOut().indexOf("T(2) насадка"), -1);

    QTest::mouseDClick(Viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(View().Whole());
    EXPECT_DOUBLE_EQ(View().To(), 3600);
}

// Zoomed in at the run's end the window follows the new records; looking at the past it
// stays put.
TEST_F(ReportWindowInputTest, TheLiveWindowFollowsTheEndOnlyWhileShowingIt) {
    Open(RecordsOfRun(15, 3600));
    const QRectF area = window_->Chart().TemperaturePlotArea();
    // Two pixels inside the right edge: zooming about this point keeps the run's end in view,
    // which the following depends on.
    const QPoint end = window_->View().mapFromScene(window_->Chart().mapToScene(area.right() - 2, area.center().y()));
    Wheel(end, 5);
    const double width = View().To() - View().From();
    ASSERT_GT(View().To(), 3590);
    Append(RecordsOfRun(3615, 3660, 3585 * 0.05));
    // The window slides to the new last record and keeps its width.
    EXPECT_NEAR(View().To(), 3660, 10);
    EXPECT_DOUBLE_EQ(View().To() - View().From(), width);

    // Dragging to the right takes the end out of view; the assertion below makes sure of it before
    // more records arrive.
    QTest::mousePress(Viewport(), Qt::LeftButton, Qt::NoModifier, Over(0.5));
    QTest::mouseMove(Viewport(), Over(0.7));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, Qt::NoModifier, Over(0.7));
    const double from = View().From();
    ASSERT_LT(View().To(), 3660);
    ASSERT_FALSE(window_->Chart().ReadOut().isEmpty());
    Append(RecordsOfRun(3675, 3720, 3645 * 0.05));
    EXPECT_DOUBLE_EQ(View().From(), from);
    EXPECT_FALSE(window_->Chart().ReadOut().isEmpty());  // still under the pointer
}

// A reset starts a new run, which the window shows; the earlier one stays a pick away,
// and its volume can go beside the new run's.
TEST_F(ReportWindowInputTest, EveryRunCanBePickedAndTwoComparedAfterAReset) {
    // The operating time falls back from 1920 s to 15 s, which starts the second run.
    Open(RecordsOfRun(15, 1920) + RecordsOfRun(15, 30));
    EXPECT_NE(window_->Chart().Title().indexOf("прогон 2"), -1) << window_->Chart().Title().toStdString();
    QComboBox& runs = window_->RunPicker();
    ASSERT_EQ(runs.count(), 3);
    EXPECT_EQ(runs.itemText(0), "последний");
    EXPECT_EQ(runs.itemText(1), "прогон 1");
    EXPECT_EQ(runs.itemText(2), "прогон 2");

    runs.setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt sends for a user's choice, so
    // the test emits it itself.
    emit runs.activated(1);
    EXPECT_NE(window_->Chart().Title().indexOf("прогон 1, время работы 00:00:15 – 00:32:00"), -1)
        << window_->Chart().Title().toStdString();
    // Carries on run 2, whose volume at 30 s was 15 * 0.05 = 0.75 ml.
    Append(RecordsOfRun(45, 60, 0.75));  // the live run grows: the pick stays
    EXPECT_NE(window_->Chart().Title().indexOf("прогон 1"), -1);

    runs.setCurrentIndex(0);
    emit runs.activated(0);
    QComboBox& comparison = window_->ComparisonPicker();
    comparison.setCurrentIndex(comparison.findText("прогон 1"));
    emit comparison.activated(comparison.currentIndex());
    EXPECT_NE(window_->Chart().Title().indexOf("прогон 2"), -1);
    // Stays 0 if no series has the expected name. Run 1 has 128 records and run 2 only four, so
    // more than 10 points cannot be run 2's.
    qsizetype compared = 0;
    for (QAbstractSeries* series : window_->Chart().AllSeries()) {
        if (series->name() == "Объем всего, прогон 1") compared = qobject_cast<QXYSeries*>(series)->count();
    }
    EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace otbor
