#pragma once

#include <QGraphicsView>
#include <QString>

#include <functional>
#include <optional>

namespace otbor {

class ReportChart;

// The read-out for the operating time under the pointer: the record's own time and
// what to say of it.
struct ReadOut {
    double seconds;
    QString text;
};

// The chart in the window, under the operator's mouse: the wheel zooms the time axis
// about the pointer, dragging pans it, a double click returns to the whole run, and the
// read-out follows the pointer.
class ChartView : public QGraphicsView {
public:
    // `readOutAt` gets the operating time under the pointer and the seconds one pixel
    // spans (how near an event must be to count).
    using ReadOutSource = std::function<std::optional<ReadOut>(double seconds, double secondsPerPixel)>;
    ChartView(QGraphicsScene* scene, ReportChart* chart, ReadOutSource readOutAt);

    // The read-out again where the pointer is, after the chart was redrawn.
    void RefreshReadOut();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointF OnChart(const QPointF& viewPosition) const;
    void ShowReadOutAt(const QPointF& viewPosition);

    ReportChart* chart_;
    ReadOutSource readOutAt_;
    std::optional<qreal> dragFrom_;  // the pointer's x at the drag's last step
    std::optional<QPointF> pointer_;  // where the pointer is over the chart
};

}  // namespace otbor
