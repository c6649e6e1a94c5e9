#include "report/beside_controller.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "report/controller_windows.h"
#include "report/window_placement.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;

// Long enough to pass over the steps of a drag, short enough to seem to follow it.
constexpr auto kSettling = 250ms;

// The screen whose pixels hold `native`'s centre, of the X display's own pixels.
QScreen* ScreenHolding(const QRect& native) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect nativeGeometry(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
        if (nativeGeometry.contains(native.center())) return screen;
    }
    return QGuiApplication::primaryScreen();
}

// In layout pixels, rounded up: at a scale of 1.5 a frame of 20 pixels is 13⅓ layout
// pixels, and 13 of them would leave the report a pixel past the screen.
QMargins Scaled(const QMargins& margins, qreal factor) {
    const auto up = [factor](int pixels) { return static_cast<int>(std::ceil(pixels / factor)); };
    return QMargins(up(margins.left()), up(margins.top()), up(margins.right()), up(margins.bottom()));
}

QMargins Larger(const QMargins& a, const QMargins& b) {
    return QMargins(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
                    std::max(a.bottom(), b.bottom()));
}

}  // namespace

BesideController::BesideController(QWidget& window, QLabel& hint, std::unique_ptr<ControllerWindows> controller)
    : window_(window), hint_(hint), controller_(std::move(controller)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettling);
    connect(&settle_, &QTimer::timeout, this, &BesideController::Follow);
    if (controller_) connect(controller_.get(), &ControllerWindows::Changed, &settle_, qOverload<>(&QTimer::start));
}

BesideController::~BesideController() = default;

void BesideController::Place() {
    const std::vector<ControllerWindows::Window> none;
    const std::vector<ControllerWindows::Window>& windows = controller_ ? controller_->Windows() : none;
    windowsSeen_ = windows.size();
    QScreen* screen = windows.empty() ? QGuiApplication::primaryScreen() : ScreenHolding(windows.front().frame);
    // The window manager frames the report as it framed otbor, until the report's own
    // frame is known.
    QMargins framing = windows.empty() ? kUsualFraming : Scaled(windows.front().framing, screen->devicePixelRatio());
    const QRect frame = window_.frameGeometry();
    const QRect inside = window_.geometry();
    if (window_.isVisible() && frame != inside) {
        // Qt rounds its own to whole layout pixels, either way.
        framing = Larger(framing, QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                                           frame.right() - inside.right(), frame.bottom() - inside.bottom()));
    }
    QRect controller;  // all of otbor's windows: a column's, or several columns'
    for (const ControllerWindows::Window& window : windows) controller |= FromNativePixels(window.frame, *screen);

    const QRect available = screen->availableGeometry();
    const ReportPlacement placement = controller.isNull() ? ReportWindowPlacement(available, framing)
                                                          : ReportWindowPlacement(available, framing, controller);
    window_.setGeometry(placement.geometry);
    inTheMiddle_ = placement.controllerInTheMiddle;
    hint_.setVisible(inTheMiddle_);
}

void BesideController::Follow() {
    const bool appeared = controller_->Windows().size() > windowsSeen_;
    windowsSeen_ = controller_->Windows().size();
    if (appeared || inTheMiddle_ || CoversController()) Place();
}

bool BesideController::CoversController() const {
    for (const ControllerWindows::Window& window : controller_->Windows()) {
        QScreen* screen = ScreenHolding(window.frame);
        if (FromNativePixels(window.frame, *screen).intersects(window_.frameGeometry())) return true;
    }
    return false;
}

}  // namespace otbor
