#include "report/panel_legend.h"

#include <QAreaSeries>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsSceneResizeEvent>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>

#include <algorithm>

namespace otbor {
namespace {

constexpr qreal kSampleWidth = 18;
constexpr qreal kSampleGap = 4;
constexpr qreal kEntryGap = 12;
constexpr int kNameFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;


void DrawSample(QPainter& painter, const QAbstractSeries* series, const QRectF& place) {
    const QPointF centre = place.center();
    if (const auto* area = qobject_cast<const QAreaSeries*>(series)) {
        painter.fillRect(place.adjusted(0, place.height() / 4, 0, -place.height() / 4), area->brush());
    } else if (const auto* marks = qobject_cast<const QScatterSeries*>(series)) {
        const qreal half = std::min(place.height(), place.width()) / 2 - 1;
        QPainterPath triangle;
        triangle.moveTo(centre.x(), centre.y() - half);
        triangle.lineTo(centre.x() + half, centre.y() + half);
        triangle.lineTo(centre.x() - half, centre.y() + half);
        triangle.closeSubpath();
        painter.fillPath(triangle, marks->color());
    } else if (const auto* line = qobject_cast<const QLineSeries*>(series)) {
        QPen pen = line->pen();
        pen.setWidthF(std::max<qreal>(pen.widthF(), 1.5));  // a sample this short reads better bolder
        pen.setCosmetic(false);
        painter.setPen(pen);
        painter.drawLine(QPointF(place.left(), centre.y()), QPointF(place.right(), centre.y()));
    }
}

}  // namespace

PanelLegend::PanelLegend(QChart* panel, QGraphicsItem* parent) : QGraphicsWidget(parent), panel_(panel) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PanelLegend::Refresh() {
    shown_.clear();
    for (QAbstractSeries* series : panel_->series()) {
        if (!series->name().isEmpty() && series->isVisible()) shown_.push_back(series);
    }
    entries_ = LaidOut(size().width());
    update();
}

void PanelLegend::SetFont(const QFont& font) {
    font_ = font;
    entries_ = LaidOut(size().width());
    update();
}

// Entries go left to right and wrap; a row is centred, as Qt centres its legend.
std::vector<PanelLegend::Entry> PanelLegend::LaidOut(qreal width) const {
    std::vector<Entry> entries;
    if (width <= kSampleWidth + kSampleGap) return entries;
    const QFontMetricsF metrics(font_);
    const qreal nameRoom = width - kSampleWidth - kSampleGap;
    qreal x = 0, y = 0, rowHeight = 0;
    std::size_t rowStart = 0;
    const auto centreRow = [&entries, &rowStart, width](qreal rowEnd) {
        const qreal shift = (width - rowEnd) / 2;
        for (std::size_t i = rowStart; i < entries.size(); ++i) {
            entries[i].sample.translate(shift, 0);
            entries[i].text.translate(shift, 0);
        }
        rowStart = entries.size();
    };
    for (const QAbstractSeries* series : shown_) {
        const QString name = series->name();
        const QRectF text = metrics.boundingRect(QRectF(0, 0, nameRoom, 1e6), kNameFlags, name);
        const qreal entryWidth = kSampleWidth + kSampleGap + text.width();
        if (x > 0 && x + entryWidth > width) {
            centreRow(x - kEntryGap);
            x = 0;
            y += rowHeight;
            rowHeight = 0;
        }
        Entry entry;
        entry.name = name;
        entry.sample = QRectF(x, y, kSampleWidth, metrics.height());
        entry.text = QRectF(x + kSampleWidth + kSampleGap, y, text.width(), text.height());
        entries.push_back(entry);
        x += entryWidth + kEntryGap;
        rowHeight = std::max(rowHeight, text.height());
    }
    if (!entries.empty()) centreRow(x - kEntryGap);
    return entries;
}

qreal PanelLegend::HeightFor(qreal width) const {
    qreal bottom = 0;
    for (const Entry& entry : LaidOut(width)) bottom = std::max(bottom, entry.text.bottom());
    return bottom;
}

void PanelLegend::resizeEvent(QGraphicsSceneResizeEvent* event) {
    QGraphicsWidget::resizeEvent(event);
    entries_ = LaidOut(event->newSize().width());
}

void PanelLegend::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font_);
    for (std::size_t i = 0; i < entries_.size() && i < shown_.size(); ++i) {
        DrawSample(*painter, shown_[i], entries_[i].sample);
        painter->setPen(panel_->legend()->labelColor());
        painter->drawText(entries_[i].text, kNameFlags, entries_[i].name);
    }
    painter->restore();
}

}  // namespace otbor
