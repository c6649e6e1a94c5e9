#include "report/chart_view.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "report/report_chart.h"

namespace otbor {
namespace {

// One notch of the wheel shows this share of the stretch before.
constexpr double kZoomPerNotch = 0.8;
constexpr double kAnglePerNotch = 120;

}  // namespace

ChartView::ChartView(QGraphicsScene* scene, ReportChart* chart, ReadOutSource readOutAt)
    : QGraphicsView(scene), chart_(chart), readOutAt_(std::move(readOutAt)) {
    setRenderHint(QPainter::Antialiasing);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAccessibleName("График хода отбора");
    setAccessibleDescription("Колесо мыши — масштаб времени, перетаскивание — сдвиг, двойной щелчок — весь прогон");
}

QPointF ChartView::OnChart(const QPointF& viewPosition) const {
    return chart_->mapFromScene(mapToScene(viewPosition.toPoint()));
}

void ChartView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / kAnglePerNotch;
    if (notches == 0) return;
    chart_->ZoomAt(OnChart(event->position()), std::pow(kZoomPerNotch, notches));
    ShowReadOutAt(event->position());
    event->accept();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_ = event->position().x();
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_) {
        // The chart moves with the pointer: dragging right shows what came before.
        chart_->PanByPixels(*dragFrom_ - event->position().x());
        dragFrom_ = event->position().x();
    }
    ShowReadOutAt(event->position());
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragFrom_.reset();
    viewport()->unsetCursor();
    event->accept();
}

void ChartView::mouseDoubleClickEvent(QMouseEvent* event) {
    chart_->ShowWholeRun();
    ShowReadOutAt(event->position());
    event->accept();
}

void ChartView::leaveEvent(QEvent* event) {
    pointer_.reset();
    chart_->HideReadOut();
    QGraphicsView::leaveEvent(event);
}

// The chart fills the view, and where the view is lower than the chart's least height
// (a small screen at a large scale) it scrolls up and down instead of losing a name.
void ChartView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    const qreal width = event->size().width();
    const QRectF area(0, 0, width, std::max<qreal>(event->size().height(), chart_->MinimumHeightFor(width)));
    scene()->setSceneRect(area);
    chart_->setGeometry(area);
}

void ChartView::RefreshReadOut() {
    if (pointer_)
        ShowReadOutAt(*pointer_);
    else
        chart_->HideReadOut();
}

void ChartView::ShowReadOutAt(const QPointF& viewPosition) {
    pointer_ = viewPosition;
    const QPointF position = OnChart(viewPosition);
    const std::optional<double> seconds = chart_->SecondsAt(position);
    const std::optional<ReadOut> readOut = seconds ? readOutAt_(*seconds, chart_->SecondsPerPixel()) : std::nullopt;
    if (readOut)
        chart_->ShowReadOut(position, readOut->seconds, readOut->text);
    else
        chart_->HideReadOut();
}

}  // namespace otbor
