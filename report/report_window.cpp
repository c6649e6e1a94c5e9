#include "report/report_window.h"

#include <QResizeEvent>

#include <cstdio>

#include "report/report_chart.h"
#include "report/report_rows.h"
#include "report/run_title.h"
#include "report/skipped_lines.h"
#include "report/time_range.h"

namespace otbor {

ReportWindow::ReportWindow(const ReportOptions& options)
    : options_(options), chart_(new ReportChart), follower_(options.log) {
    setWindowTitle("Ход отбора — otbor-report");
    setRenderHint(QPainter::Antialiasing);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    scene_.addItem(chart_);
    setScene(&scene_);
    resize(1280, 800);
    connect(&follower_, &LogFollower::Changed, this, &ReportWindow::Redraw);
    Redraw();
    follower_.Start();
}

void ReportWindow::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    const QRectF area(QPointF(0, 0), event->size());
    scene_.setSceneRect(area);
    chart_->setGeometry(area);
}

void ReportWindow::Redraw() {
    const std::vector<LogEntry>& records = follower_.Reader().Records();
    const std::vector<ReportRow> rows = LatestRunInRange(BuildReportRows(records), options_.range);
    const std::string title = follower_.LogFound() ? RunTitle(options_.log.filename().string(), rows)
                                                   : AwaitedLogTitle(options_.log);
    chart_->Show(records, rows, QString::fromStdString(title));

    const std::size_t skipped = follower_.Reader().SkippedLines();
    if (skipped > skippedLinesTold_) std::fputs(SkippedLinesText(options_.log, skipped).c_str(), stderr);
    skippedLinesTold_ = skipped;
}

}  // namespace otbor
