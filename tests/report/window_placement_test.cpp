#include "report/window_placement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace otbor {
namespace {

// Laptop screens at the desktop's scale factors: the window, with a frame around it,
// lies within the screen above a panel, and beside the controller's window where the
// chart keeps a usable width.
TEST(WindowPlacementTest, TheWindowFitsEveryScreenAtEveryScale) {
    constexpr int kPanel = 32;  // a desktop's panel at the bottom, device-independent
    constexpr int kFrame = 4, kTitleBar = 32;
    const QSize screens[] = {{1366, 768}, {1024, 768}, {1920, 1080}, {1280, 800}};
    for (const QSize screen : screens) {
        for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
            const QRect available(0, 0, static_cast<int>(std::floor(screen.width() / scale)),
                                  static_cast<int>(std::floor(screen.height() / scale)) - kPanel);
            const QRect window = ReportWindowPlacement(available, QMargins(kFrame, kTitleBar, kFrame, kFrame)).geometry;
            const QRect framed = window.adjusted(-kFrame, -kTitleBar, kFrame, kFrame);
            SCOPED_TRACE(std::to_string(screen.width()) + "×" + std::to_string(screen.height()) + " at " +
                         std::to_string(scale));
            EXPECT_TRUE(available.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width()
                                                   << "×" << framed.height();
            EXPECT_LE(window.width(), 1280);
            EXPECT_LE(window.height(), 800);
            if (available.width() >= 1000) {
                EXPECT_GE(framed.left(), 270);  // the controller's room
            }
        }
    }
}

// The controller's window framed as a window manager frames it (or not framed, without
// one), at the screen's left edge, in its middle (where window managers put a new
// window) or at its right edge, on laptop and desktop screens at the desktop's scales:
// the report's window never covers it and lies on the screen whole; beside it, on the
// wider free side, wherever that side leaves the chart a usable width, else where it
// has most room; the operator is asked to move the controller only where it stands in
// the middle and the report has less than it wants.
TEST(WindowPlacementTest, BesideTheControllerNeverOverIt) {
    enum class At { LeftEdge, Middle, RightEdge };
    const QSize screens[] = {{1366, 768}, {1024, 768}, {1920, 1080}, {1280, 800}};
    const QMargins framings[] = {{1, 20, 1, 1}, {0, 0, 0, 0}};
    for (const QSize screen : screens) {
        for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
            for (const QMargins& framing : framings) {
                for (const At at : {At::LeftEdge, At::Middle, At::RightEdge}) {
                    const QRect available(0, 0, static_cast<int>(std::floor(screen.width() / scale)),
                                          static_cast<int>(std::floor(screen.height() / scale)));
                    // The controller's window is 253 wide and as high as the screen lets it be.
                    QRect controller(0, 0, 253 + framing.left() + framing.right(), available.height());
                    if (at == At::Middle) controller.moveLeft((available.width() - controller.width()) / 2);
                    if (at == At::RightEdge) controller.moveRight(available.right());
                    SCOPED_TRACE(std::to_string(screen.width()) + "×" + std::to_string(screen.height()) + " at " +
                                 std::to_string(scale) + ", the controller at " +
                                 std::to_string(controller.left()) + ", framed by " + std::to_string(framing.top()));

                    const ReportPlacement placement = ReportWindowPlacement(available, framing, controller);
                    const QRect framed = placement.geometry.marginsAdded(framing);
                    EXPECT_TRUE(available.contains(framed));
                    EXPECT_FALSE(framed.intersects(controller));
                    const int leftRoom = controller.left() - available.left();
                    const int rightRoom = available.right() - controller.right();
                    const bool onWiderSide = rightRoom >= leftRoom ? framed.left() > controller.right()
                                                                   : framed.right() < controller.left();
                    EXPECT_TRUE(onWiderSide);
                    EXPECT_EQ(framed.width(), std::min(std::max(leftRoom, rightRoom), 1280 + framing.left() + framing.right()));
                    EXPECT_EQ(placement.controllerInTheMiddle, at == At::Middle && placement.geometry.width() < 1280);
                }
            }
        }
    }
}

// On a screen taller than wide the controller's window leaves no usable width beside
// it, and the report goes below it.
TEST(WindowPlacementTest, BelowTheControllerWhereNothingUsableIsBesideIt) {
    const QRect available(0, 0, 768, 1366);
    const QRect controller(0, 0, 255, 760);
    const QRect framed = ReportWindowPlacement(available, {}, controller).geometry;
    EXPECT_GT(framed.top(), controller.bottom());
    EXPECT_EQ(framed.width(), 768);
    EXPECT_EQ(framed.height(), 1366 - 760);
}

}  // namespace
}  // namespace otbor
