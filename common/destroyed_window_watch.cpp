#include "common/destroyed_window_watch.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace otbor {

DestroyedWindowWatch::DestroyedWindowWatch(QWidget& window, QObject* parent)
    : QObject(parent), window_(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DestroyedWindowWatch::~DestroyedWindowWatch() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Qt selects the structure events of its top-level windows, so the X server tells it of
// the end of the window, whoever ended it. Only the X window the widget still has counts:
// the program's own close destroys it at once, and takes its id from the widget before the
// event of its end comes in, while the event loop may still turn. The event is left to Qt
// as well.
bool DestroyedWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyed->window == window_.internalWinId()) emit Destroyed();
    return false;
}

}  // namespace otbor
