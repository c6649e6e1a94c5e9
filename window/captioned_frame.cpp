/*
 * Paints the group box without the style's help: two offset outlines make the edge, and the
 * caption goes over them.
 */
#include "window/captioned_frame.h"

#include <QPainter>

#include "window/window_controls.h"

namespace otbor {
namespace {

constexpr int kCaptionLeft = 6;
constexpr int kCaptionPadding = 2;

}  // namespace

CaptionedFrame::CaptionedFrame(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent) {
    setFocusPolicy(Qt::NoFocus);
}

void CaptionedFrame::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // drawRect reaches one pixel past the rectangle's size and the light copy one more: at width
    // 100 they end at pixels 98 and 99, still inside.
    const QRect edge = rect().adjusted(0, metrics.height() / 2, -2, -2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(edge);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(edge.translated(1, 1));

    if (title().isEmpty()) return;
    const QRect caption(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionPadding,
                        metrics.height());
    // Wipes out the edge behind the caption, so it must come after the outlines and before the
    // text.
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(kCaptionBlue);
    painter.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine, title());
}

}  // namespace otbor
