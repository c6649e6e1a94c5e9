#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <map>

#include "app/operator_problems.h"

namespace otbor {

// Tells the desktop of every problem as it starts and as it clears, through the
// freedesktop Notifications service on the session bus, so that an operator who
// started the program from a menu learns of it even with the window covered. Without
// a session bus or without the service nothing is shown and nothing waits: every call
// is sent without waiting for its answer.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    DesktopNotifier(const OperatorProblems& problems, const QDBusConnection& bus,
                    QObject* parent = nullptr);

signals:
    // The server has shown the notification of `kind` under `id`.
    void Answered(ProblemKind kind, uint id);

private:
    void Notify(ProblemKind kind, const QString& summary, const QString& body, bool urgent);

    QDBusConnection bus_;
    // The server's id of each kind's last notification: a problem's clearing and a
    // change of its text replace what was shown of it.
    std::map<ProblemKind, uint> shown_;
};

}  // namespace otbor
