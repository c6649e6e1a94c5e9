#include "report/gapped_line.h"

#include <QChart>
#include <QLineSeries>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

namespace otbor {
namespace {

// Above the panel's own series and grid.
constexpr qreal kOverSeries = 10;

}  // namespace

GappedLine::GappedLine(QChart* chart, QLineSeries* legend)
    : QGraphicsObject(chart), chart_(chart), legend_(legend) {
    setZValue(kOverSeries);
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        prepareGeometryChange();
        update();
    });
}

void GappedLine::SetPieces(std::vector<QList<QPointF>> pieces) {
    pieces_ = std::move(pieces);
    update();
}

QRectF GappedLine::boundingRect() const { return chart_->plotArea(); }

void GappedLine::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // The axes are linear: two mapped points give the whole mapping.
    const QPointF origin = chart_->mapToPosition(QPointF(0, 0), legend_);
    const QPointF unit = chart_->mapToPosition(QPointF(1, 1), legend_) - origin;
    const QTransform toPosition(unit.x(), 0, 0, unit.y(), origin.x(), origin.y());
    painter->save();
    painter->setClipRect(chart_->plotArea());
    painter->setPen(legend_->pen());
    for (const QList<QPointF>& piece : pieces_) {
        if (piece.size() == 1)
            painter->drawPoint(toPosition.map(piece.front()));  // a lone reading between breaks
        else
            painter->drawPolyline(toPosition.map(QPolygonF(piece)));
    }
    painter->restore();
}

}  // namespace otbor
