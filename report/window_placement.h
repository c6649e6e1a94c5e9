#pragma once

#include <QMargins>
#include <QRect>

#include <optional>

class QScreen;

namespace otbor {

// The frame a window manager usually puts around a window, until the real one is known.
inline const QMargins kUsualFraming(4, 32, 4, 4);

// Where the report's window goes on a screen's available area (in device-independent
// pixels, so at any scale factor), given the frame a window manager puts around it.
struct ReportPlacement {
    QRect geometry;  // the window's inside
    // The controller's window stands away from the screen's edges, with room on both
    // sides: moved to an edge, it would leave the report more than it has.
    bool controllerInTheMiddle = false;
};

// Without the controller's window in sight: within the screen whole, as large as the
// chart wants and no larger, at its right edge, leaving the controller's narrow window
// room on the left wherever the chart still has a usable width beside it.
ReportPlacement ReportWindowPlacement(const QRect& available, const QMargins& framing);

// Beside the controller's window `controller` (its frame), never over it: in the wider
// of the free sides where that gives the chart a usable width, else below or above it
// where those give it a usable height, else wherever the chart gets the most room.
// Within the screen whole, and as large as the chart wants and no larger.
ReportPlacement ReportWindowPlacement(const QRect& available, const QMargins& framing, const QRect& controller);

// A rectangle in the X display's own pixels as Qt's device-independent ones on the
// screen that holds it: scaled by the screen's factor about the screen's origin.
QRect FromNativePixels(const QRect& native, const QScreen& screen);

}  // namespace otbor
