#include "common/destroyed_window_watch.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace otbor {

DestroyedWindowWatch::DestroyedWindowWatch(QWidget& window, QObject* parent)
    : QObject(parent), window_(window.winId()) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

DestroyedWindowWatch::~DestroyedWindowWatch() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Qt selects the structure events of its top-level windows, so the X server tells it of
// the end of the window, whoever ended it. The event is left to Qt as well.
bool DestroyedWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyed->window == window_) emit Destroyed();
    return false;
}

}  // namespace otbor
