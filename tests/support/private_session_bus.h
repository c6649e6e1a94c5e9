#pragma once

#include <QDBusConnection>
#include <QString>

#include <sys/types.h>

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
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Whether the bus and the server both came up (both tools are installed).
    bool Ready() const { return ready_; }
    const QString& Address() const { return address_; }
    // The test's own connection to the bus.
    QDBusConnection Connection() const;
    // What the server has been asked so far.
    std::string CallLog() const;

private:
    pid_t daemon_ = -1;
    pid_t server_ = -1;
    QString address_;
    std::filesystem::path log_;
    bool ready_ = false;
};

}  // namespace otbor::testing
