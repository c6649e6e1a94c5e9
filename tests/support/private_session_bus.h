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

    // Whether dbus-daemon and python3-dbusmock are on this machine at all.
    static bool Installed();
    // Empty once the bus and the server are both up; otherwise which did not come up
    // within kHelperStartLimit (or that the tools are missing).
    const std::string& Problem() const { return problem_; }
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
    std::string problem_;
};

}  // namespace otbor::testing
