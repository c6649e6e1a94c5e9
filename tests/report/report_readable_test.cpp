// The report's window at the sizes it takes beside the controller on laptop and desktop
// screens at the desktop's scales: every legend entry, axis title and unit is there
// whole, and every flag inside its plot. Sizes are in device-independent pixels, in
// which Qt lays out a window alike at every scale factor.

#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QTest>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <string>

#include "report/panel_legend.h"
#include "report/report_chart.h"
#include "report/report_window.h"
#include "report/window_placement.h"
#include "storage/log_event.h"
#include "tests/support/fast_controller.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

// An hour and a half with every closed mark, notes, and events from the start to the
// last record, whose flag stands at the right edge of the plot.
std::string RunWithEverything(const std::filesystem::path& sensorFile) {
    testing::FastController column(sensorFile);
    std::string log;
    std::size_t logged = 0;  // of the controller's records
    const auto periods = [&](int count, double dephlegmator, double packing) {
        for (int i = 0; i < count; ++i) column.Period(dephlegmator, packing);
        log += column.Log().substr(logged);
        logged = column.Log().size();
    };
    const auto event = [&](LogEventKind kind, const char* text) {
        log += LogEventLine(column.State().La, kind, text);
    };
    periods(6 * 4, 60, 78.1);
    event(LogEventKind::HeaterPermitted, "нагрев разрешён оператором");
    column.State().Ch = true;
    column.State().Text = "колонна на режиме, начат отбор";
    periods(6 * 60, 60, 78.2);
    periods(6 * 3, 80, 78.2);   // the dephlegmator above its threshold
    event(LogEventKind::DephlegmatorOverheated, "средняя температура дефлегматора 80 °C выше порога 78 °C");
    periods(6 * 3, 60, 78.6);   // the packing above threshold and tolerance
    periods(6 * 3, 0, 0);       // no sensor file
    periods(6 * 300, 60, 78.2);
    event(LogEventKind::PressureCorrection, "77.90 °C — порог насадки 78.0 °C с поправкой −0.10 °C");
    return log;
}

// Whether `inner` lies within `outer`, give or take the half pixel of antialiasing.
bool Within(const QRectF& inner, const QRectF& outer) { return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(inner); }

void ExpectEveryNameAndUnitShows(const ReportChart& chart) {
    const std::vector<const QChart*> panels = chart.Panels();
    const std::vector<const PanelLegend*> legends = chart.Legends();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE("panel " + std::to_string(i));
        const QChart& panel = *panels[i];
        const PanelLegend& legend = *legends[i];
        const QRectF plot = panel.mapRectToItem(&chart, panel.plotArea());
        EXPECT_LE(legend.geometry().bottom(), plot.top()) << "the legend over its panel";
        std::vector<QString> named;
        for (const QAbstractSeries* series : panel.series()) {
            if (!series->name().isEmpty() && series->isVisible()) named.push_back(series->name());
        }
        ASSERT_EQ(legend.Entries().size(), named.size());
        for (std::size_t e = 0; e < named.size(); ++e) {
            const PanelLegend::Entry& entry = legend.Entries()[e];
            SCOPED_TRACE(entry.name.toStdString());
            EXPECT_EQ(entry.name, named[e]);
            EXPECT_TRUE(Within(entry.text, QRectF(QPointF(0, 0), legend.size()))) << "cut by the legend's edge";
            for (std::size_t other = 0; other < e; ++other)
                EXPECT_FALSE(entry.text.intersects(legend.Entries()[other].text)) << "over another name";
        }
        for (const QAbstractAxis* axis : panel.axes()) {
            if (!axis->isTitleVisible()) continue;  // the upper panels' time axes: named under the last
            const QString title = axis->titleText();
            SCOPED_TRACE(title.toStdString());
            const qreal length = axis->orientation() == Qt::Vertical ? plot.height() : plot.width();
            // Qt shortens a title longer than its axis, inside a margin of 4 at each end.
            EXPECT_LE(QFontMetricsF(axis->titleFont()).horizontalAdvance(title) + 8, length);
            const bool unit = title.contains("°C") || title.contains("мс") || title.contains("мл") ||
                              title.contains("мин") || title.contains(", ч");
            EXPECT_TRUE(unit);
        }
        EXPECT_TRUE(panel.axes(Qt::Horizontal).front()->isTitleVisible() == (i + 1 == panels.size()));
    }
    const QRectF temperatures = panels[0]->mapRectToItem(&chart, panels[0]->plotArea());
    for (const QGraphicsSimpleTextItem* label : chart.MarkerLabels()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_FALSE(label->text().isEmpty());
        EXPECT_TRUE(Within(label->mapRectToItem(&chart, label->boundingRect()), temperatures)) << "a flag cut";
    }
    EXPECT_GE(chart.MarkerLabels().size(), 2u);
}

class ReportReadableTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WriteFile(dir_ / "mylog.log", RunWithEverything(dir_ / "temp.txt"));
        ReportOptions options;
        options.log = dir_ / "mylog.log";
        window_ = std::make_unique<ReportWindow>(options);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    const testing::ScratchDirectory dir_;
    std::unique_ptr<ReportWindow> window_;
};

// Laptop and desktop screens at the desktop's scales, the controller's window at the
// left edge or in the middle (a window manager's place for it); the report beside it.
TEST_F(ReportReadableTest, EveryNameAndUnitShowsBesideTheControllerOnEveryScreenAtEveryScale) {
    const QSize screens[] = {{1024, 768}, {1366, 768}, {1920, 1080}};
    const QMargins framing(1, 20, 1, 1);
    for (const QSize screen : screens) {
        for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
            for (const bool middle : {false, true}) {
                const QRect available(0, 0, static_cast<int>(std::floor(screen.width() / scale)),
                                      static_cast<int>(std::floor(screen.height() / scale)));
                QRect controller(0, 0, 255, available.height());
                if (middle) controller.moveLeft((available.width() - controller.width()) / 2);
                const QSize size = ReportWindowPlacement(available, framing, controller).geometry.size();
                SCOPED_TRACE(std::to_string(screen.width()) + "×" + std::to_string(screen.height()) + " at " +
                             std::to_string(scale) + (middle ? ", beside the middle: " : ", beside the edge: ") +
                             std::to_string(size.width()) + "×" + std::to_string(size.height()));
                window_->resize(size);
                const ReportChart& chart = window_->Chart();
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return chart.size().width() == window_->View().viewport()->width(); }, 10000));
                EXPECT_EQ(window_->size(), size) << "a window made wider or higher than its place";
                ExpectEveryNameAndUnitShows(chart);
            }
        }
    }
}

}  // namespace
}  // namespace otbor
