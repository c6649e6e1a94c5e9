#pragma once

#include <optional>
#include <string>

#include <QImage>
#include <QRect>

namespace otbor::testing {

// Where a one-line text lies in a bordered box of a picture: the box's inside (within
// its dark one-line border) and the bounding rectangle of the dark pixels drawn there.
struct BoxedText {
    QRect inside;
    QRect ink;

    // Free rows above and below the ink, and free columns left and right of it.
    int TopGap() const { return ink.top() - inside.top(); }
    int BottomGap() const { return inside.bottom() - ink.bottom(); }
    int LeftGap() const { return ink.left() - inside.left(); }
    int RightGap() const { return inside.right() - ink.right(); }

    // Whether the ink keeps at least a pixel from every border and lies as far from the
    // top as from the bottom, give or take `tolerance` pixels.
    bool CentredInside(int tolerance) const;
    // The four gaps, for a test that fails.
    std::string Gaps() const;
};

// Looks for the box whose border runs within `slack` pixels of `box` in `picture`; the
// right border may be hidden under a neighbour (a spinner covers the read-out it sets),
// and then the box ends where `box` says. Nothing when no border or no text is found.
std::optional<BoxedText> FindBoxedText(const QImage& picture, QRect box, int slack);

}  // namespace otbor::testing
