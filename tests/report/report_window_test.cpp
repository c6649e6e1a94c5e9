#include "report/report_window.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <cmath>
#include <fstream>
#include <set>

#include "controller/text_forms.h"
#include "storage/log_record.h"

#include "report/report_chart.h"
#include "tests/support/fast_controller.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

qsizetype PackingPoints(const ReportChart& chart) {
    qsizetype points = 0;
    for (const QList<QPointF>& piece : chart.PackingPieces()) points += piece.size();
    return points;
}

TEST(ReportWindowTest, FollowsTheLogAsTheControllerAppendsToIt) {
    const testing::ScratchDirectory dir;
    testing::FastController column(dir / "temp.txt");
    for (int i = 0; i < 6 * 10; ++i) column.Period(60, 78.1);
    testing::WriteFile(dir / "mylog.log", column.Log());

    ReportOptions options;
    options.log = dir / "mylog.log";
    ReportWindow window(options);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Ход отбора — otbor-report");
    EXPECT_EQ(PackingPoints(window.Chart()), 10);

    const std::size_t before = column.Log().size();
    for (int i = 0; i < 6; ++i) column.Period(60, 78.1);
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
    for (int second = kCycleSeconds; second <= 24 * 3600; second += kCycleSeconds) {
        state.La = TimeForm(second / 86400.0);
        state.T[1] = NumberText(62 + std::sin(second / 900.0));
        state.T[2] = NumberText(78.1 + 0.1 * std::sin(second / 1800.0));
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

    QElapsedTimer opening;
    opening.start();
    ReportWindow window(options);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage painted = window.grab().toImage();
    EXPECT_LT(opening.elapsed(), 20000);

    EXPECT_EQ(window.Follower().Reader().Records().size(), 24u * 3600 / 15);
    std::set<QRgb> colours;
    for (int y = 0; y < painted.height(); y += 4)
        for (int x = 0; x < painted.width(); x += 4) colours.insert(painted.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);
}

}  // namespace
}  // namespace otbor
