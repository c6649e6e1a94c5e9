#include "app/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace otbor {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kServerDefaultTimeout = -1;
constexpr uchar kNormalUrgency = 1;
// Critical notifications stay until the operator dismisses them.
constexpr uchar kCriticalUrgency = 2;
// The freedesktop sound theme's name for an alarm that went off.
const QString kAlarmSound = QStringLiteral("alarm-clock-elapsed");

bool WithdrawnWhenCleared(ProblemKind kind) { return kind == ProblemKind::kOverheat; }

}  // namespace

DesktopNotifier::DesktopNotifier(const OperatorProblems& problems, const QDBusConnection& bus,
                                 QObject* parent)
    : QObject(parent), problems_(problems), bus_(bus) {
    connect(&problems, &OperatorProblems::Started, this,
            [this](ProblemKind kind, const QString& title, const QString& detail) {
                // Only a red problem stays on the desktop until it is dismissed.
                const uchar urgency =
                    WeightOf(kind) == ProblemWeight::kAtRisk ? kCriticalUrgency : kNormalUrgency;
                NotifyProblem(kind, {QStringLiteral("dialog-warning"), title, detail, urgency, {}});
            });
    connect(&problems, &OperatorProblems::Cleared, this,
            [this](ProblemKind kind, const QString& title, const QString& detail) {
                if (WithdrawnWhenCleared(kind)) return Withdraw(kind);
                NotifyProblem(kind, {QStringLiteral("dialog-information"),
                                     QStringLiteral("Устранено: ") + title,
                                     QStringLiteral("Было: ") + detail, kNormalUrgency, {}});
            });
}

void DesktopNotifier::NotifyProblem(ProblemKind kind, const Notification& notification) {
    const auto shown = shown_.find(kind);
    Notify(shown == shown_.end() ? 0 : shown->second, notification, [this, kind](uint id) {
        shown_[kind] = id;
        emit Answered(kind, id);
        // Cleared while the notification was still on its way.
        if (WithdrawnWhenCleared(kind) && !problems_.Has(kind)) Withdraw(kind);
    });
}

void DesktopNotifier::Withdraw(ProblemKind kind) {
    const auto shown = shown_.find(kind);
    if (shown == shown_.end()) return;
    Close(shown->second);
    shown_.erase(shown);
}

void DesktopNotifier::ShowAlarm(const QString& summary, const QString& body) {
    alarmWithdrawnEarly_ = false;
    Notify(alarmShown_, {QStringLiteral("dialog-warning"), summary, body, kCriticalUrgency, kAlarmSound},
           [this](uint id) {
               alarmShown_ = id;
               emit AlarmAnswered(id);
               if (alarmWithdrawnEarly_) WithdrawAlarm();
           });
}

void DesktopNotifier::WithdrawAlarm() {
    if (alarmShown_ == 0) {
        alarmWithdrawnEarly_ = true;  // closed as soon as its id is known
        return;
    }
    Close(std::exchange(alarmShown_, 0));
    alarmWithdrawnEarly_ = false;
}

void DesktopNotifier::Notify(uint replaces, const Notification& notification,
                             const std::function<void(uint)>& onShown) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(notification.urgency)}};
    if (!notification.soundName.isEmpty()) {
        hints.insert(QStringLiteral("sound-name"), notification.soundName);
    }
    call << QStringLiteral("otbor") << replaces << notification.icon << notification.summary
         << notification.body << QStringList() << hints << kServerDefaultTimeout;

    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [onShown](QDBusPendingCallWatcher* watcher) {
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isValid()) onShown(reply.value());
                watcher->deleteLater();
            });
}

void DesktopNotifier::Close(uint id) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("CloseNotification"));
    call << id;
    bus_.asyncCall(call);
}

}  // namespace otbor
