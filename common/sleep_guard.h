#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace otbor {

// Keeps the computer awake while the controller runs, through systemd-logind's
// inhibitor locks on the system bus, and says when it sleeps or shuts down anyway.
//
// Two locks are held: a "block" lock against sleep and idle suspend, which keeps an
// idle desktop awake, and a "delay" lock against sleep and shutdown, which holds off
// whatever the block lock cannot stop (a lid, a low battery, a forced suspend, a
// shutdown) until the session has closed the valve and saved. Each lock lasts as long
// as logind's file descriptor is kept open: the program's life, or until the delay is
// used up before a sleep.
//
// The locks are asked for without waiting, so a slow or missing logind never holds up
// the event loop; the answers arrive as signals.
class SleepGuard : public QObject {
    Q_OBJECT

public:
    explicit SleepGuard(const QDBusConnection& systemBus, QObject* parent = nullptr);

    // Listens for logind's announcements and asks for both locks.
    void Start();

signals:
    // The computer is kept awake.
    void KeptAwake();
    // It may go to sleep while the column runs; `detail` says why.
    void MaySleep(const QString& detail);
    // The computer is about to sleep: the valve must close and the state be saved
    // before the handlers return, since the delay lock is released right after.
    void SleepComing();
    // It woke up again.
    void Resumed();
    // It is about to shut down or reboot; the handlers end the program.
    void ShutdownComing();

private slots:
    void OnPrepareForSleep(bool starting);
    void OnPrepareForShutdown(bool starting);

private:
    void RequestBlockLock();
    void RequestDelayLock();
    template <typename OnReply>
    void RequestLock(const QString& what, const QString& mode, OnReply onReply);

    QDBusConnection bus_;
    QDBusUnixFileDescriptor blockLock_;
    QDBusUnixFileDescriptor delayLock_;
    // From a sleep's or a shutdown's announcement until the wake: the delay has been
    // used, and a lock whose answer comes only now would hold the sleep off for nothing.
    bool delayUsed_ = false;
};

}  // namespace otbor
