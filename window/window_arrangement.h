#pragma once

#include <functional>

#include <QRect>
#include <QSize>

namespace otbor {

// Where the frames the window adds to its drawn layout stand (the column's and the run
// program's, one over the other, with the problem strip under them): under the layout,
// or to its right.
enum class FramesPlace { kBelow, kBeside };

// The window's parts as they want to be, in the window's pixels.
struct WindowParts {
    QSize layout;   // the drawn layout, which alone scrolls where the window is cut
    QSize frames;   // the added frames, one over the other
    int scrollBar;  // the width of a vertical scroll bar
    std::function<int(int width)> stripHeight;  // the strip's height at a width; 0 hidden
};

// Below, where the room is tall enough for the layout, the frames and `stripReserve`
// of problems under them. Otherwise beside, where it is wide enough for the layout and
// the frames, if the layout then shows whole or the window takes no more than half the
// room's width: a window wider still, whose layout scrolls anyway, would leave no room
// beside it for otbor-report's charts. Otherwise below again, the layout scrolling above
// the frames and the strip, which stay in sight. The choice hangs on the screen alone, so
// that no problem that comes or goes moves a control.
FramesPlace ChooseFramesPlace(const WindowParts& parts, QSize room, int stripReserve);

// The window's height on a screen tall enough: every part whole.
int NaturalHeight(const WindowParts& parts, FramesPlace place);

// The window's width at `height`: the layout's, with a scroll bar where the layout is
// cut at that height, and beside it the frames'.
int NeededWidth(const WindowParts& parts, FramesPlace place, int height);

struct PartPlaces {
    QRect layoutView;  // the scroll area that shows the layout, its scroll bar included
    QRect frames;
    QRect strip;
};

// The parts in a window of `size`. The layout keeps the top left corner; what the
// window lacks of the layout's height is cut from the layout's view, never from the
// frames or the strip. `roundedOff` is what a fractional scale's rounding took from
// the height the window was given: the view keeps it, so that no scroll bar shows for
// it (the strip below loses it at its foot).
PartPlaces PlaceParts(const WindowParts& parts, FramesPlace place, QSize size, int roundedOff);

}  // namespace otbor
