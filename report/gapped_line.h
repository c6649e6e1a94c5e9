#pragma once

#include <QGraphicsObject>
#include <QList>
#include <QPointF>

#include <vector>

class QChart;
class QLineSeries;

namespace otbor {

// A line of a chart panel that breaks where a reading is missing: Qt's line series join
// every point to the next. It is one item however many points and breaks it has.
class GappedLine : public QGraphicsObject {
public:
    // Drawn over `chart`'s plot area with the pen and on the axes of `legend`, an empty
    // series that stands for the line in the legend.
    GappedLine(QChart* chart, QLineSeries* legend);

    // Each piece a line of its own, in the axes' values, in the order of x.
    void SetPieces(std::vector<QList<QPointF>> pieces);
    const std::vector<QList<QPointF>>& Pieces() const { return pieces_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QChart* chart_;
    QLineSeries* legend_;
    std::vector<QList<QPointF>> pieces_;
};

}  // namespace otbor
