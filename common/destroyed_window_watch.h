#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QWidget>

namespace otbor {

// Tells when another program destroys a window's X window (a task killer, a script, a
// window manager's "destroy"): Qt itself carries on without it, a program with no window
// the operator could close. The program's own end of it (its close) is not told, however
// late its event comes. Elsewhere than on X it tells nothing.
class DestroyedWindowWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // `window` must outlive the watch.
    explicit DestroyedWindowWatch(QWidget& window, QObject* parent = nullptr);
    ~DestroyedWindowWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void Destroyed();

private:
    const QWidget& window_;
};

}  // namespace otbor
