#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <filesystem>
#include <string>

namespace otbor::testing {

// A session bus of the test's own (dbus-daemon) with a notification server on it
// (python-dbusmock's notification_daemon), which writes every call it gets to a log:
// one line per call, "<time> Notify "app" replaces "icon" "summary" "body" ...".
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::filesystem::path& dir);
    ~PrivateSessionBus();

    // Whether the bus and the server both came up (both tools are installed).
    bool Ready() const { return ready_; }
    const QString& Address() const { return address_; }
    // The test's own connection to the bus.
    QDBusConnection Connection() const;
    // What the server has been asked so far.
    std::string CallLog() const;

private:
    QProcess daemon_;
    QProcess server_;
    QString address_;
    std::filesystem::path log_;
    bool ready_ = false;
};

}  // namespace otbor::testing
