#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

#include "app/operator_problems.h"

namespace otbor {

// Tells the desktop of every problem as it starts and as it clears, and of the alarm,
// critical while it lasts; an overheating's notification is taken off at its end, so
// that nothing left on the desktop reads as an alarm still on. All this goes
// through the freedesktop Notifications service on the session bus, so that an operator
// who started the program from a menu learns of it even with the window covered.
// Without a session bus or without the service nothing is shown and nothing waits:
// every call is sent without waiting for its answer.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    DesktopNotifier(const OperatorProblems& problems, const QDBusConnection& bus,
                    QObject* parent = nullptr);

    // The alarm's one notification, critical and with the desktop's alarm sound: shown,
    // or, when it is shown already, replaced by the new text.
    void ShowAlarm(const QString& summary, const QString& body);
    // Takes it off the desktop; nothing when none is shown.
    void WithdrawAlarm();

signals:
    // The server has shown the notification of `kind` under `id`.
    void Answered(ProblemKind kind, uint id);
    // The server has shown the alarm's notification under `id`.
    void AlarmAnswered(uint id);

private:
    struct Notification {
        QString icon;
        QString summary;
        QString body;
        uchar urgency;
        QString soundName;  // none when empty
    };
    // A problem's notification replaces what was shown of the same kind.
    void NotifyProblem(ProblemKind kind, const Notification& notification);
    // Shows `notification` in place of the one shown under `replaces` (0: none) and
    // gives the server's id to `onShown`.
    void Notify(uint replaces, const Notification& notification,
                const std::function<void(uint)>& onShown);
    void Close(uint id);

    void Withdraw(ProblemKind kind);

    const OperatorProblems& problems_;
    QDBusConnection bus_;
    // The server's id of each kind's last notification: a problem's clearing and a
    // change of its text replace what was shown of it.
    std::map<ProblemKind, uint> shown_;
    uint alarmShown_ = 0;  // the alarm notification's id; 0 while none is known
    // The alarm was withdrawn while its notification was still on its way.
    bool alarmWithdrawnEarly_ = false;
};

}  // namespace otbor
