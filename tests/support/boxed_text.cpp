#include "tests/support/boxed_text.h"

#include <QColor>

#include <cstdlib>

namespace otbor::testing {
namespace {

bool Dark(const QImage& picture, int x, int y) {
    if (!picture.rect().contains(x, y)) return false;
    return picture.pixelColor(x, y).lightness() < 128;
}

bool DarkRow(const QImage& picture, int y, int left, int right) {
    for (int x = left; x <= right; ++x) {
        if (!Dark(picture, x, y)) return false;
    }
    return true;
}

bool DarkColumn(const QImage& picture, int x, int top, int bottom) {
    for (int y = top; y <= bottom; ++y) {
        if (!Dark(picture, x, y)) return false;
    }
    return true;
}

}  // namespace

bool BoxedText::CentredInside(int tolerance) const {
    return TopGap() >= 1 && BottomGap() >= 1 && LeftGap() >= 1 && RightGap() >= 1 &&
           std::abs(TopGap() - BottomGap()) <= tolerance;
}

std::string BoxedText::Gaps() const {
    return "gaps: top " + std::to_string(TopGap()) + ", bottom " + std::to_string(BottomGap()) +
           ", left " + std::to_string(LeftGap()) + ", right " + std::to_string(RightGap());
}

std::optional<BoxedText> FindBoxedText(const QImage& picture, QRect box, int slack) {
    // The border rows are looked at in the box's second quarter, clear of the text's
    // usual place and of a neighbour on the right.
    const int sampleLeft = box.left() + box.width() / 4;
    const int sampleRight = box.left() + box.width() / 2;

    int top = box.top() - slack;
    while (top <= box.top() + slack && !DarkRow(picture, top, sampleLeft, sampleRight)) ++top;
    if (top > box.top() + slack) return std::nullopt;
    const int borderStart = top;
    while (DarkRow(picture, top, sampleLeft, sampleRight)) ++top;
    const int borderWidth = top - borderStart;

    int bottom = box.bottom() + slack;
    while (bottom >= box.bottom() - slack && !DarkRow(picture, bottom, sampleLeft, sampleRight)) {
        --bottom;
    }
    if (bottom < box.bottom() - slack || bottom <= top) return std::nullopt;
    while (DarkRow(picture, bottom, sampleLeft, sampleRight)) --bottom;

    int left = box.left() - slack;
    while (left <= box.left() + slack && !DarkColumn(picture, left, top, bottom)) ++left;
    if (left > box.left() + slack) return std::nullopt;
    while (DarkColumn(picture, left, top, bottom)) ++left;

    int right = left;
    while (right <= box.right() + slack && !DarkColumn(picture, right, top, bottom)) ++right;
    if (right > box.right() + slack) right = box.right() - borderWidth + 1;

    BoxedText found{QRect(QPoint(left, top), QPoint(right - 1, bottom)), QRect()};
    for (int y = found.inside.top(); y <= found.inside.bottom(); ++y) {
        for (int x = found.inside.left(); x <= found.inside.right(); ++x) {
            if (Dark(picture, x, y)) found.ink |= QRect(x, y, 1, 1);
        }
    }
    if (found.ink.isNull()) return std::nullopt;
    return found;
}

}  // namespace otbor::testing
