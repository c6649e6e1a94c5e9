#include "report/report_chart.h"

#include <gtest/gtest.h>

#include <QAbstractSeries>
#include <QAbstractAxis>
#include <QAreaSeries>
#include <QChart>
#include <QGraphicsScene>
#include <QLineSeries>
#include <QImage>
#include <QPainter>
#include <QXYSeries>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "controller/control_state.h"
#include "report/chart_file.h"
#include "report/event_label.h"
#include "report/read_out.h"
#include "report/gapped_line.h"
#include "tests/support/fast_controller.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

const QRectF kPageForTests(0, 0, 1600, 900);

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
        {"T(2) насадка", 0},  // drawn in pieces; the series stands for them in the legend
        {"T2(2) порог насадки", 2},  // a step line that never steps: its two ends
        {"Допуск над порогом насадки", -1},  // an area between two step lines
        {"T(2) на правой шкале", 0},  // the same pieces again
        {"T(1) дефлегматор", 0},
        {"T2(1) порог дефлегматора", 2},
        {"Открытие за период", 8},  // the corners of its steps
        {"Открытие, среднее за 10 мин", n - 1},  // at the end of each record's open time
        {"Закрыт: дефлегматор выше порога", 2},  // the other reasons have no marks, nor legend
        {"Объем всего", n},
        {"Скорость отбора", 8},
        {"Скорость за 10 мин", n - 1},  // no rate before the run's first record
    };
    EXPECT_EQ(PointsBySeries(), expected);
    // Shut until the first boundary after the start, 178 ms for four cycles, shut for
    // two, then 102 ms; the rate follows what the volume did.
    const auto levels = [this](const char* name) {
        std::vector<double> y;
        for (QAbstractSeries* series : chart_.AllSeries()) {
            if (series->name() != name) continue;
            for (const QPointF& point : qobject_cast<QXYSeries*>(series)->points()) y.push_back(point.y());
        }
        return y;
    };
    EXPECT_EQ(levels("Открытие за период"), (std::vector<double>{0, 0, 178, 178, 0, 0, 102, 102}));
    const std::vector<double> rates = levels("Скорость отбора");
    const std::vector<double> expectedRates = {0, 0, 244.8, 244.8, 0, 0, 144, 144};  // 0.17 and 0.1 ml a period
    ASSERT_EQ(rates.size(), expectedRates.size());
    for (std::size_t i = 0; i < rates.size(); ++i) EXPECT_NEAR(rates[i], expectedRates[i], 1e-9) << i;
    // Not the starting texts of the first record, then every reading.
    for (const auto* pieces : {&chart_.PackingPieces(), &chart_.DephlegmatorPieces()}) {
        ASSERT_EQ(pieces->size(), 1u);
        EXPECT_EQ(pieces->front().size(), n - 1);
    }
}

// Shows on `chart` a run whose cycles have the packing's readings or not, as `read`
// says of each; the records it logged.
std::vector<LogEntry> ShowCycles(const std::vector<bool>& read, ReportChart& chart) {
    const testing::ScratchDirectory dir;
    testing::FastController column(dir / "temp.txt");
    for (const bool packingRead : read) {
        for (int i = 0; i < 6; ++i) column.Period(60, packingRead ? 78.1 : 0);
    }
    LogReader reader;
    reader.Feed(column.Log());
    reader.Finish();
    chart.Show(reader.Records(), BuildReportRows(reader.Records()), "");
    return reader.Records();
}

// A cycle without readings breaks a channel's line there, and the valve's steps show
// the shut cycles at 0.
TEST(ReportChartGapTest, ACycleWithoutReadingsBreaksTheLine) {
    ReportChart chart;
    const std::vector<LogEntry> records =
        ShowCycles({true, true, true, true, false, true, true, true, true}, chart);

    ASSERT_EQ(records.size(), 9u);
    ASSERT_EQ(records[4].packing, 0);
    const std::vector<QList<QPointF>>& packing = chart.PackingPieces();
    ASSERT_EQ(packing.size(), 2u);
    EXPECT_EQ(packing[0].size(), 4);
    EXPECT_EQ(packing[1].size(), 4);
    EXPECT_LT(packing[0].back().x(), packing[1].front().x());
    EXPECT_EQ(chart.DephlegmatorPieces().size(), 1u);
}

// A cycle with readings between two without: its lone reading is a piece of its own.
TEST(ReportChartGapTest, ALoneReadingBetweenTwoGapsIsKept) {
    ReportChart chart;
    ShowCycles({true, true, true, true, false, true, false, true, true, true, true}, chart);
    std::vector<qsizetype> sizes;
    for (const QList<QPointF>& piece : chart.PackingPieces()) sizes.push_back(piece.size());
    EXPECT_EQ(sizes, (std::vector<qsizetype>{4, 1, 4}));
}

// A piece of one point is drawn as a dot of the line's pen: a polyline of one point
// would draw nothing.
TEST(GappedLineTest, APieceOfOnePointIsADot) {
    const QColor ink(255, 0, 255);
    auto* chart = new QChart;
    auto* legend = new QLineSeries;
    legend->setPen(QPen(ink, 4));
    chart->addSeries(legend);
    chart->createDefaultAxes();
    for (QAbstractAxis* axis : chart->axes()) axis->setRange(0, 10);
    auto* line = new GappedLine(chart, legend);
    line->SetPieces({{QPointF(5, 5)}});
    QGraphicsScene scene;
    scene.addItem(chart);
    chart->resize(400, 300);
    chart->legend()->hide();

    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300));
    painter.end();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y) == ink ? 1 : 0;
    }
    EXPECT_GT(inked, 4);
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

// A week at the shortest cycle, written straight as records.
std::vector<LogEntry> WeekOfRecords() {
    std::vector<LogEntry> records(40000);
    for (std::size_t i = 0; i < records.size(); ++i) {
        LogEntry& record = records[i];
        record.secondsOfDay = static_cast<int>(15 * (i + 1)) % 86400;
        record.operatingTime = "x";
        record.third = 21.5;
        record.dephlegmatorThreshold = 78;
        record.dephlegmator = 60;
        record.packing = 78.1;
        record.packingThreshold = 78;
        record.totalVolume = static_cast<double>(i);
    }
    return records;
}

// Each closed cycle's triangle is an item of its own: a week closed every other cycle
// keeps only as many as fit side by side, or the window would lay thousands out.
TEST(ReportChartItemsTest, AWeekOfClosedCyclesKeepsItsMarksFew) {
    std::vector<LogEntry> records = WeekOfRecords();
    for (std::size_t i = 1; i < records.size(); i += 2) records[i].dephlegmator = 80;
    ReportChart chart;
    chart.Show(records, BuildReportRows(records), "");
    for (QAbstractSeries* series : chart.AllSeries()) {
        if (series->name() != "Закрыт: дефлегматор выше порога") continue;
        EXPECT_GT(qobject_cast<QXYSeries*>(series)->count(), 100);
        EXPECT_LE(qobject_cast<QXYSeries*>(series)->count(), 400);
    }
}

// A note every quarter of an hour adds its lines as one item a panel, and labels as
// many as have room.
TEST(ReportChartItemsTest, AWeekOfNotesAddsFewItems) {
    const auto itemsDrawn = [](const std::vector<LogEntry>& records) {
        QGraphicsScene scene(0, 0, 1600, 900);
        auto* chart = new ReportChart;
        scene.addItem(chart);
        chart->setGeometry(scene.sceneRect());
        chart->Show(records, BuildReportRows(records), "");
        return scene.items().size();
    };
    std::vector<LogEntry> records = WeekOfRecords();
    const qsizetype without = itemsDrawn(records);
    for (std::size_t i = 0; i < records.size(); i += 60) records[i].note = "заметка";
    EXPECT_LE(itemsDrawn(records) - without, 3 + 200);
}

TEST(ReportChartOwnershipTest, TheChartFreesEverySeriesItMade) {
    auto* chart = new ReportChart;
    int alive = 0;
    const auto count = [&alive](QObject* object) {
        ++alive;
        QObject::connect(object, &QObject::destroyed, [&alive] { --alive; });
    };
    for (QAbstractSeries* series : chart->AllSeries()) {
        count(series);
        if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            count(area->upperSeries());
            count(area->lowerSeries());
        }
    }
    ASSERT_GT(alive, 10);
    // A series without points leaves its panel, and stays the chart's to free.
    LogEntry record;
    record.secondsOfDay = 15;
    record.third = 21.5;
    record.dephlegmator = record.packing = 60;
    record.dephlegmatorThreshold = record.packingThreshold = 78;
    chart->Show({record}, BuildReportRows({record}), "");
    ASSERT_LT(chart->AllSeries().size(), 15);
    delete chart;
    EXPECT_EQ(alive, 0);
}

// The rows of image `image` inside `area` where a pixel near `colour` lies in the columns
// from `left` on: how much of the panel's height a line spans.
double ShareOfHeight(const QImage& image, const QRectF& area, qreal left, const QColor& colour) {
    int top = image.height(), bottom = -1;
    for (int y = static_cast<int>(area.top()) + 1; y < static_cast<int>(area.bottom()); ++y) {
        for (int x = static_cast<int>(left); x < static_cast<int>(area.right()) - 1; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                                 std::abs(pixel.blue() - colour.blue());
            if (distance > 60) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return bottom < top ? 0 : (bottom - top + 1) / area.height();
}

// Over a whole run the warm-up from 20 °C made the regulation a flat line: by default
// the packing's panel spans its threshold and tolerance with a degree to spare, and the
// packing swinging through the band fills a good part of it.
TEST(ReportChartRangeTest, TheDefaultRangeShowsTheRegulation) {
    const testing::ScratchDirectory dir;
    testing::FastController column(dir / "temp.txt");
    for (int cycle = 0; cycle < 20; ++cycle)
        for (int i = 0; i < 6; ++i) column.Period(25, 20 + cycle * 2.9);  // the warm-up
    for (int cycle = 0; cycle < 200; ++cycle)
        for (int i = 0; i < 6; ++i) column.Period(60, 78.1 + 0.2 * std::sin(cycle / 3.0));
    LogReader reader;
    reader.Feed(column.Log());
    reader.Finish();
    const std::vector<LogEntry>& records = reader.Records();

    QGraphicsScene scene(kPageForTests);
    auto* chart = new ReportChart;
    scene.addItem(chart);
    chart->setGeometry(kPageForTests);
    chart->Show(records, BuildReportRows(records), "");
    const auto render = [&scene] {
        QImage image(kPageForTests.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, kPageForTests, kPageForTests);
        return image;
    };
    const QRectF area = chart->TemperaturePlotArea();
    // Past the warm-up: the last nine tenths of the run.
    const qreal regulated = area.left() + area.width() * 0.1 + 2;
    const QColor packing(0xc0, 0x50, 0x00);
    const QImage band = render();
    const double bandShare = ShareOfHeight(band, area, regulated, packing);
    EXPECT_GT(bandShare, 0.12);

    chart->ShowWholeTemperatureRange(true);
    const double wholeShare = ShareOfHeight(render(), area, regulated, packing);
    EXPECT_LT(wholeShare * 5, bandShare) << wholeShare;
}

// The program's events mark the chart with their few words, and every closed cycle's
// reason has marks of its own; the read-out says both. The heating's permit, withdrawn
// two periods into a cycle of pulses, shuts the valve from then on: the step falls to 0
// at its event and a mark says why, while the record of that cycle, which opened, is
// never marked closed.
TEST(ReportChartEventTest, EventsAndEveryClosureReasonAreMarked) {
    const testing::ScratchDirectory dir;
    testing::FastController column(dir / "temp.txt");
    for (int i = 0; i < 6 * 3; ++i) column.Period(60, 78.1);
    for (int i = 0; i < 6 * 2; ++i) column.Period(60, 78.5);  // above threshold and tolerance
    for (int i = 0; i < 6 * 3 + 2; ++i) column.Period(60, 78.1);
    const std::size_t before = column.Log().size();
    column.WithdrawHeaterPermit();  // at 00:02:05
    for (int i = 0; i < 10; ++i) column.Period(60, 78.1);
    const std::string log = column.Log().substr(0, before) + "#! 00:02:05 heater-off нагрев выключен оператором\r\n" +
                            "#! 00:02:05 heater-hold нагрев не разрешён\r\n" + column.Log().substr(before);
    LogReader reader;
    reader.Feed(log);
    reader.Finish();
    ASSERT_EQ(reader.Events().size(), 2u);
    const std::vector<ReportRow> rows = BuildReportRows(reader.Records(), reader.Events());
    ChartExtras extras;
    extras.events = ChartEventsOfRun(reader, rows, rows, {});
    ASSERT_EQ(extras.events.size(), 2u);
    ReportChart chart;
    chart.Show(reader.Records(), rows, "", extras);

    std::map<std::string, qsizetype> marks;
    const ReportRow& cut = rows[rows.size() - 3];
    // A run this short is drawn in minutes.
    const auto at = [](const QXYSeries* series, double seconds, std::optional<double> value = std::nullopt) {
        return std::ranges::any_of(series->points(), [&](const QPointF& point) {
            return std::abs(point.x() * 60 - seconds) < 1e-6 && (!value || point.y() == *value);
        });
    };
    for (QAbstractSeries* series : chart.AllSeries()) {
        const auto* points = qobject_cast<QXYSeries*>(series);
        if (series->name() == "Открытие за период") {
            EXPECT_TRUE(at(points, 125, 0)) << "the step falls at the withdrawal";
        }
        if (!series->name().startsWith("Закрыт:")) continue;
        marks[series->name().toStdString()] = points->count();
        for (const ReportRow& row : rows) {
            const bool opened = reader.Records()[row.record].openTimePerCycle != 0;
            EXPECT_FALSE(opened && at(points, row.seconds))
                << series->name().toStdString() << " over a cycle that opened, at " << row.seconds;
        }
        if (series->name() == "Закрыт: нагрев выключен") {
            EXPECT_TRUE(at(points, 125)) << "marked where it began";
        }
    }
    EXPECT_EQ(marks, (std::map<std::string, qsizetype>{{"Закрыт: насадка выше порога и допуска", 2},
                                                       {"Закрыт: нагрев выключен", 3}}));
    const auto svg = dir / "ход.svg";
    ASSERT_EQ(WriteChartFile(chart, svg), std::nullopt);
    EXPECT_NE(SvgTexts(testing::ReadFile(svg)).find("нагрев выключен"), std::string::npos);

    const QString cutReadOut = ReadOutText(reader.Records()[cut.record], cut, {});
    EXPECT_NE(cutReadOut.indexOf("Клапан закрыт с 00:02:05: нагрев выключен"), -1) << cutReadOut.toStdString();
    EXPECT_EQ(cutReadOut.indexOf("Клапан закрыт: "), -1) << cutReadOut.toStdString();
    const ReportRow& heaterOff = rows.back();
    const QString readOut = ReadOutText(reader.Records()[heaterOff.record], heaterOff, {&extras.events.front()});
    EXPECT_NE(readOut.indexOf("Клапан закрыт: нагрев выключен"), -1) << readOut.toStdString();
    EXPECT_NE(readOut.indexOf("⚑ нагрев выключен: нагрев выключен оператором"), -1) << readOut.toStdString();
}

TEST_F(ReportChartTest, AFileThatCannotBeWrittenIsReported) {
    const std::optional<std::string> problem = WriteChartFile(chart_, dir_ / "нет" / "ход.png");
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("не удалось записать график"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace otbor
