#include "window/readout_label.h"

#include <QPainter>

namespace otbor {
namespace {

// Room kept between the text and each side border.
constexpr int kPadding = 1;
// A left-aligned read-out starts its text one pixel further in, as labels indent it.
constexpr int kLeftIndent = 1;
// Below this the digits are no longer legible; a text that does not fit even then is cut.
constexpr int kSmallestPixelSize = 6;

}  // namespace

ReadoutLabel::ReadoutLabel(QWidget* parent) : QLabel(parent) {}

QRect ReadoutLabel::TextRoom() const {
    const int indent = (alignment() & Qt::AlignLeft) ? kLeftIndent : 0;
    return contentsRect().adjusted(kPadding + indent, 0, -kPadding, 0);
}

QFont ReadoutLabel::ShownFont() const {
    QFont shown = font();
    const qreal room = TextRoom().width();
    while (QFontMetricsF(shown).horizontalAdvance(text()) > room &&
           shown.pixelSize() > kSmallestPixelSize) {
        shown.setPixelSize(shown.pixelSize() - 1);
    }
    return shown;
}

// The digits (and the "-", "." and ":" between them) stand on the baseline and reach
// the cap height, so centring that span centres what the operator reads.
QRectF ReadoutLabel::TextRect() const {
    const QFontMetricsF metrics(ShownFont());
    const QRectF room = TextRoom();
    const qreal advance = metrics.horizontalAdvance(text());
    const qreal left = (alignment() & Qt::AlignHCenter)
                           ? room.left() + (room.width() - advance) / 2
                           : room.left();
    const qreal baseline = room.top() + (room.height() + metrics.capHeight()) / 2;
    return {left, baseline - metrics.ascent(), advance, metrics.height()};
}

void ReadoutLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawFrame(&painter);
    painter.setClipRect(contentsRect());
    painter.setFont(ShownFont());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

}  // namespace otbor
