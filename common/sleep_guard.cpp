#include "common/sleep_guard.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace otbor {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kWho = QStringLiteral("otbor");
const QString kWhy = QStringLiteral("идёт управление клапаном отбора");

// logind answers at once when it runs; a hung one must not leave the question open.
constexpr int kReplyTimeoutMs = 5000;

using LockReply = QDBusPendingReply<QDBusUnixFileDescriptor>;

QString MaySleepBecause(const QString& reason) {
    return QStringLiteral("компьютер может уснуть во время работы: %1; запретите сон в "
                          "настройках электропитания")
        .arg(reason);
}

QString RefusalText(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return QStringLiteral("служба systemd-logind не запущена");
    case QDBusError::AccessDenied:
        return QStringLiteral("systemd-logind не разрешил запрет сна");
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return QStringLiteral("systemd-logind не ответил на запрос запрета сна");
    default:
        // polkit's refusal has a name of its own, and other failures are rare enough
        // that their D-Bus name is the most useful thing to show.
        return QStringLiteral("systemd-logind отказал в запрете сна (%1)").arg(error.name());
    }
}

}  // namespace

SleepGuard::SleepGuard(const QDBusConnection& systemBus, QObject* parent)
    : QObject(parent), bus_(systemBus) {}

void SleepGuard::Start() {
    if (!bus_.isConnected()) {
        emit MaySleep(MaySleepBecause(QStringLiteral("нет связи с системной шиной D-Bus")));
        return;
    }
    bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                 SLOT(OnPrepareForSleep(bool)));
    bus_.connect(kService, kPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                 SLOT(OnPrepareForShutdown(bool)));
    RequestBlockLock();
    RequestDelayLock();
}

template <typename OnReply>
void SleepGuard::RequestLock(const QString& what, const QString& mode, OnReply onReply) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager,
                                                       QStringLiteral("Inhibit"));
    call << what << kWho << kWhy << mode;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, onReply] {
        watcher->deleteLater();
        const LockReply reply = *watcher;
        if (reply.isError()) {
            onReply(QDBusUnixFileDescriptor(), RefusalText(reply.error()));
        } else if (!reply.value().isValid()) {
            onReply(QDBusUnixFileDescriptor(),
                    QStringLiteral("systemd-logind не передал дескриптор блокировки"));
        } else {
            onReply(reply.value(), QString());
        }
    });
}

void SleepGuard::RequestBlockLock() {
    RequestLock(QStringLiteral("sleep:idle"), QStringLiteral("block"),
                [this](const QDBusUnixFileDescriptor& lock, const QString& refusal) {
                    blockLock_ = lock;
                    if (refusal.isEmpty()) {
                        emit KeptAwake();
                    } else {
                        emit MaySleep(MaySleepBecause(refusal));
                    }
                });
}

// Without the delay lock a sleep the block lock cannot stop comes with no time to
// close the valve; there is nothing more to tell the operator than the block lock's
// own answer, so a refusal here changes nothing.
void SleepGuard::RequestDelayLock() {
    RequestLock(QStringLiteral("sleep:shutdown"), QStringLiteral("delay"),
                [this](const QDBusUnixFileDescriptor& lock, const QString&) {
                    if (!delayUsed_) delayLock_ = lock;
                });
}

void SleepGuard::OnPrepareForSleep(bool starting) {
    if (starting) {
        emit SleepComing();
        delayUsed_ = true;
        delayLock_ = QDBusUnixFileDescriptor();  // the valve is shut: the computer may sleep
    } else {
        delayUsed_ = false;
        RequestDelayLock();
        emit Resumed();
    }
}

// A shutdown that is called off after all finds the program already ending.
void SleepGuard::OnPrepareForShutdown(bool starting) {
    if (!starting) return;
    emit ShutdownComing();
    delayUsed_ = true;
    delayLock_ = QDBusUnixFileDescriptor();
}

}  // namespace otbor
