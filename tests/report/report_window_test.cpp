#include "report/report_window.h"

#include <gtest/gtest.h>

#include <QAbstractSeries>
#include <QTest>
#include <QXYSeries>

#include <fstream>

#include "report/report_chart.h"
#include "tests/support/fast_controller.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

qsizetype PackingPoints(const ReportChart& chart) {
    for (QAbstractSeries* series : chart.AllSeries()) {
        if (series->name() == "T(2) насадка") return qobject_cast<QXYSeries*>(series)->count();
    }
    return -1;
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

}  // namespace
}  // namespace otbor
