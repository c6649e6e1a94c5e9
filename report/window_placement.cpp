#include "report/window_placement.h"

#include <algorithm>

namespace otbor {
namespace {

constexpr int kWantedWidth = 1280;
constexpr int kWantedHeight = 800;
// The controller's window with its frame.
constexpr int kControllerWidth = 270;
// Narrower than this the chart gets the whole screen: beside the controller it would
// be too cramped to read.
constexpr int kNarrowestBeside = 640;
// The frame a window manager adds around the window.
constexpr int kBorder = 4;
constexpr int kTitleBar = 32;

}  // namespace

QRect ReportWindowGeometry(const QRect& available) {
    const int besideWidth = available.width() - kControllerWidth - 2 * kBorder;
    const int room = besideWidth >= kNarrowestBeside ? besideWidth : available.width() - 2 * kBorder;
    const int width = std::min(kWantedWidth, room);
    const int height = std::min(kWantedHeight, available.height() - kTitleBar - 2 * kBorder);
    return QRect(available.right() - kBorder - width + 1, available.top() + kTitleBar + kBorder, width, height);
}

}  // namespace otbor
