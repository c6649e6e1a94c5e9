#include "app/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace otbor {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr int kServerDefaultTimeout = -1;
constexpr uchar kNormalUrgency = 1;
// Critical notifications stay until the operator dismisses them.
constexpr uchar kCriticalUrgency = 2;

}  // namespace

DesktopNotifier::DesktopNotifier(const OperatorProblems& problems, const QDBusConnection& bus,
                                 QObject* parent)
    : QObject(parent), bus_(bus) {
    connect(&problems, &OperatorProblems::Started, this,
            [this](ProblemKind kind, const QString& title, const QString& detail) {
                Notify(kind, title, detail, true);
            });
    connect(&problems, &OperatorProblems::Cleared, this,
            [this](ProblemKind kind, const QString& title, const QString& detail) {
                Notify(kind, QStringLiteral("Устранено: ") + title,
                       QStringLiteral("Было: ") + detail, false);
            });
}

void DesktopNotifier::Notify(ProblemKind kind, const QString& summary, const QString& body,
                             bool urgent) {
    if (!bus_.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("Notify"));
    const auto shown = shown_.find(kind);
    const uint replaces = shown == shown_.end() ? 0 : shown->second;
    const QVariantMap hints{
        {QStringLiteral("urgency"),
         QVariant::fromValue(urgent ? kCriticalUrgency : kNormalUrgency)}};
    call << QStringLiteral("otbor") << replaces
         << (urgent ? QStringLiteral("dialog-warning") : QStringLiteral("dialog-information"))
         << summary << body
         << QStringList() << hints << kServerDefaultTimeout;

    auto* answer = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this, kind](QDBusPendingCallWatcher* watcher) {
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isValid()) {
                    shown_[kind] = reply.value();
                    emit Answered(kind, reply.value());
                }
                watcher->deleteLater();
            });
}

}  // namespace otbor
