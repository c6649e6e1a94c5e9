#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWidget>

namespace otbor {

// Tells when another program destroys a window's X window (a task killer, a script, a
// window manager's "destroy"): Qt itself carries on without it, a program with no window
// the operator could close. Elsewhere than on X it tells nothing.
class DestroyedWindowWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // `window` must be shown (it has its X window) and outlive the watch.
    explicit DestroyedWindowWatch(QWidget& window, QObject* parent = nullptr);
    ~DestroyedWindowWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Destroyed();

private:
    const WId window_;
};

}  // namespace otbor
