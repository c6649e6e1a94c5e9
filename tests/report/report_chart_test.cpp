#include "report/report_chart.h"

#include <gtest/gtest.h>

#include <QAbstractSeries>
#include <QImage>
#include <QXYSeries>

#include <map>
#include <string>

#include "controller/control_state.h"
#include "report/chart_file.h"
#include "tests/support/fast_controller.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

// The contents of the SVG's text elements, run together: a text whose script changes
// (Cyrillic, then Latin) is written as several elements.
std::string SvgTexts(const std::string& svg) {
    std::string texts;
    for (std::size_t at = 0; (at = svg.find("<text", at)) != std::string::npos;) {
        const std::size_t start = svg.find('>', at) + 1;
        const std::size_t end = svg.find("</text>", start);
        texts += svg.substr(start, end - start);
        at = end;
    }
    return texts;
}

class ReportChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::FastController column(dir_ / "temp.txt");
        column.Close();  // the record of a start without a state file: no averages yet
        for (int i = 0; i < 6 * 4; ++i) column.Period(60, 78.1);
        column.State().Ch = true;
        column.State().Text = "колонна на режиме";
        for (int i = 0; i < 6 * 2; ++i) column.Period(80, 78.1);  // two cycles closed
        for (int i = 0; i < 6 * 4; ++i) column.Period(60, 78.2);
        LogReader reader;
        reader.Feed(column.Log());
        reader.Finish();
        records_ = reader.Records();
        rows_ = BuildReportRows(records_);
        chart_.Show(records_, rows_, "Журнал mylog.log");
    }

    // The number of points of every series, by its name.
    std::map<std::string, qsizetype> PointsBySeries() const {
        std::map<std::string, qsizetype> points;
        for (QAbstractSeries* series : chart_.AllSeries()) {
            const auto* xy = qobject_cast<QXYSeries*>(series);
            points[series->name().toStdString()] = xy ? xy->count() : -1;
        }
        return points;
    }

    const testing::ScratchDirectory dir_;
    std::vector<LogEntry> records_;
    std::vector<ReportRow> rows_;
    ReportChart chart_;
};

TEST_F(ReportChartTest, EverySeriesHoldsItsPoints) {
    const qsizetype n = static_cast<qsizetype>(records_.size());
    ASSERT_EQ(n, 11);
    const std::map<std::string, qsizetype> expected = {
        {"T(2) насадка", n - 1},  // not the starting texts of the first record
        {"T2(2) порог насадки", 2 * n - 1},  // a step line
        {"Допуск над порогом насадки", -1},  // an area between two step lines
        {"T(1) дефлегматор", n - 1},
        {"T2(1) порог дефлегматора", 2 * n - 1},
        {"Открытие за период", 2 * n - 1},
        {"Закрыт: дефлегматор выше порога", 2},
        {"Закрыт: нет данных датчиков", 0},
        {"Объем всего", n},
        {"Скорость отбора", 2 * (n - 1)},  // over each cycle; the first record ends none
    };
    EXPECT_EQ(PointsBySeries(), expected);
}

TEST_F(ReportChartTest, PngAtItsSizeAndResolution) {
    const auto file = dir_ / "ход.png";
    ASSERT_EQ(WriteChartFile(chart_, file), std::nullopt);
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(file.string())));
    EXPECT_EQ(image.size(), QSize(1600, 900));
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 96, 0.1);
    // Drawn over the whole page: every quarter holds lines and texts of its own colours.
    for (const QRect quarter : {QRect(0, 0, 800, 450), QRect(800, 0, 800, 450),
                                QRect(0, 450, 800, 450), QRect(800, 450, 800, 450)}) {
        std::map<QRgb, int> colours;
        for (int y = quarter.top(); y <= quarter.bottom(); y += 2)
            for (int x = quarter.left(); x <= quarter.right(); x += 2) ++colours[image.pixel(x, y)];
        EXPECT_GT(colours.size(), 20u) << quarter.x() << "," << quarter.y();
    }
}

TEST_F(ReportChartTest, SvgWithTheAxisTitlesAndPdf) {
    const auto svg = dir_ / "ход.svg";
    ASSERT_EQ(WriteChartFile(chart_, svg), std::nullopt);
    const std::string text = SvgTexts(testing::ReadFile(svg));
    for (const char* title : {"Насадка, °C", "Дефлегматор, °C", "Открытие, мс", "Объем всего, мл",
                              "Скорость, мл/ч", "Время работы, мин", "T(2) насадка",
                              "колонна на режиме"})
        EXPECT_NE(text.find(title), std::string::npos) << title;

    const auto pdf = dir_ / "ход.PDF";
    ASSERT_EQ(WriteChartFile(chart_, pdf), std::nullopt);
    EXPECT_EQ(testing::ReadFile(pdf).rfind("%PDF", 0), 0u);
}

TEST_F(ReportChartTest, AFileThatCannotBeWrittenIsReported) {
    const std::optional<std::string> problem = WriteChartFile(chart_, dir_ / "нет" / "ход.png");
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("не удалось записать график"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace otbor
