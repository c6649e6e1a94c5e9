#include "report/window_placement.h"

#include <QScreen>

#include <algorithm>
#include <array>
#include <cmath>

namespace otbor {
namespace {

constexpr int kWantedWidth = 1280;
constexpr int kWantedHeight = 800;
// The controller's window with its frame, where it is not in sight.
constexpr int kControllerWidth = 270;
// Narrower than this the chart is cramped beside the controller: below it, or without
// it in sight on the whole screen, it has more.
constexpr int kNarrowestBeside = 640;
constexpr int kLowestBelow = 400;
// Room enough beside the controller's window that it stands away from the edge.
constexpr int kRoomToSpare = 40;

// The window's frame within `free`, as large as wanted, against `free`'s edges that
// `against` names (the controller's side) and otherwise at its top and left.
QRect FrameWithin(const QRect& free, const QMargins& framing, Qt::Edges against) {
    const QSize size(std::min(kWantedWidth + framing.left() + framing.right(), free.width()),
                     std::min(kWantedHeight + framing.top() + framing.bottom(), free.height()));
    QRect frame(free.topLeft(), size);
    if (against & Qt::RightEdge) frame.moveRight(free.right());
    if (against & Qt::BottomEdge) frame.moveBottom(free.bottom());
    return frame;
}

int Area(const QRect& frame) { return frame.isValid() ? frame.width() * frame.height() : 0; }

}  // namespace

ReportPlacement ReportWindowPlacement(const QRect& available, const QMargins& framing) {
    const QRect beside = available.adjusted(kControllerWidth, 0, 0, 0);
    const QRect free = beside.width() - framing.left() - framing.right() >= kNarrowestBeside ? beside : available;
    return {FrameWithin(free, framing, Qt::RightEdge).marginsRemoved(framing), false};
}

ReportPlacement ReportWindowPlacement(const QRect& available, const QMargins& framing, const QRect& controller) {
    const QRect held = controller.intersected(available);
    if (held.isEmpty()) return ReportWindowPlacement(available, framing);
    // The free sides, each with the edge the window keeps against the controller.
    const QRect right(QPoint(held.right() + 1, available.top()), available.bottomRight());
    const QRect left(available.topLeft(), QPoint(held.left() - 1, available.bottom()));
    const QRect below(QPoint(available.left(), held.bottom() + 1), available.bottomRight());
    const QRect above(available.topLeft(), QPoint(available.right(), held.top() - 1));
    const QRect wideSide = right.width() >= left.width() ? right : left;
    const QRect tallSide = below.height() >= above.height() ? below : above;
    const auto against = [&](const QRect& side) -> Qt::Edges {
        if (side == left) return Qt::RightEdge;
        if (side == above) return Qt::BottomEdge;
        return {};
    };

    QRect chosen;
    if (wideSide.width() - framing.left() - framing.right() >= kNarrowestBeside) {
        chosen = wideSide;
    } else if (tallSide.height() - framing.top() - framing.bottom() >= kLowestBelow) {
        chosen = tallSide;
    } else {
        const std::array<QRect, 4> sides = {right, left, below, above};
        chosen = *std::max_element(sides.begin(), sides.end(), [&](const QRect& a, const QRect& b) {
            return Area(FrameWithin(a, framing, against(a))) < Area(FrameWithin(b, framing, against(b)));
        });
    }
    if (!chosen.isValid()) return ReportWindowPlacement(available, framing);  // the controller fills the screen

    const QRect frame = FrameWithin(chosen, framing, against(chosen));
    const bool besideIt = chosen == right || chosen == left;
    const bool inTheMiddle = besideIt && std::min(right.width(), left.width()) >= kRoomToSpare &&
                             frame.width() < kWantedWidth + framing.left() + framing.right();
    return {frame.marginsRemoved(framing), inTheMiddle};
}

QRect FromNativePixels(const QRect& native, const QScreen& screen) {
    const qreal factor = screen.devicePixelRatio();
    const QPoint origin = screen.geometry().topLeft();
    const QPointF topLeft = origin + QPointF(native.topLeft() - origin) / factor;
    return QRectF(topLeft, QSizeF(native.size()) / factor).toAlignedRect();
}

}  // namespace otbor
