#include "report/chart_title.h"

#include <QFontMetricsF>
#include <QPainter>

namespace otbor {
namespace {

constexpr qreal kRoomAround = 6;

}  // namespace

ChartTitle::ChartTitle() { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

void ChartTitle::SetText(const QString& text) {
    text_ = text;
    update();
}

void ChartTitle::SetFont(const QFont& font) {
    font_ = font;
    const qreal height = QFontMetricsF(font).height() + kRoomAround;
    setMinimumHeight(height);
    setMaximumHeight(height);
    update();
}

void ChartTitle::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setFont(font_);
    painter->setPen(Qt::black);
    painter->drawText(rect(), Qt::AlignCenter, QFontMetricsF(font_).elidedText(text_, Qt::ElideMiddle, rect().width()));
}

}  // namespace otbor
