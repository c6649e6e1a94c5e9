#include "report/window_placement.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace otbor
