#include "window/window_arrangement.h"

#include <algorithm>

namespace otbor {
namespace {

int WithScrollBar(const WindowParts& parts, bool cut) {
    return parts.layout.width() + (cut ? parts.scrollBar : 0);
}

// Below, the strip spans the window, which is the layout's width while nothing is cut.
int BelowHeight(const WindowParts& parts) {
    return parts.frames.height() + parts.stripHeight(parts.layout.width());
}

// Beside, the strip is as wide as the frames.
int BesideHeight(const WindowParts& parts) {
    return parts.frames.height() + parts.stripHeight(parts.frames.width());
}

}  // namespace

FramesPlace ChooseFramesPlace(const WindowParts& parts, QSize room, int stripReserve) {
    if (parts.layout.height() + parts.frames.height() + stripReserve <= room.height()) {
        return FramesPlace::kBelow;
    }
    const bool whole = parts.layout.height() <= room.height();
    const int besideWidth = WithScrollBar(parts, !whole) + parts.frames.width();
    if (besideWidth <= room.width() && (whole || 2 * besideWidth <= room.width())) return FramesPlace::kBeside;
    return FramesPlace::kBelow;
}

int NaturalHeight(const WindowParts& parts, FramesPlace place) {
    return place == FramesPlace::kBelow ? parts.layout.height() + BelowHeight(parts)
                                        : std::max(parts.layout.height(), BesideHeight(parts));
}

int NeededWidth(const WindowParts& parts, FramesPlace place, int height) {
    if (place == FramesPlace::kBelow) {
        return WithScrollBar(parts, height - BelowHeight(parts) < parts.layout.height());
    }
    return WithScrollBar(parts, height < parts.layout.height()) + parts.frames.width();
}

PartPlaces PlaceParts(const WindowParts& parts, FramesPlace place, QSize size, int roundedOff) {
    const QSize layout = parts.layout;
    const QSize frames = parts.frames;
    if (place == FramesPlace::kBelow) {
        const int stripHeight = parts.stripHeight(size.width());
        const int viewHeight =
            std::clamp(size.height() - frames.height() - stripHeight + roundedOff, 0, layout.height());
        return {QRect(0, 0, size.width(), viewHeight), QRect(QPoint(0, viewHeight), frames),
                QRect(0, viewHeight + frames.height(), size.width(), stripHeight)};
    }
    const int viewHeight = std::clamp(size.height() + roundedOff, 0, layout.height());
    const int viewWidth = WithScrollBar(parts, viewHeight < layout.height());
    const int stripWidth = std::max(frames.width(), size.width() - viewWidth);
    return {QRect(0, 0, viewWidth, viewHeight), QRect(QPoint(viewWidth, 0), frames),
            QRect(viewWidth, frames.height(), stripWidth, parts.stripHeight(stripWidth))};
}

}  // namespace otbor
