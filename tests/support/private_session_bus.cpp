#include "tests/support/private_session_bus.h"

#include <QDBusConnectionInterface>

#include "tests/support/helper_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

const QString kConnectionName = QStringLiteral("otbor-test-private-session-bus");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& dir)
    : address_(QString::fromStdString(BusAddress(dir / "session_bus_socket"))), log_(dir / "notifications.log") {
    if (!Installed()) {
        problem_ = "dbus-daemon or python3-dbusmock is not installed";
        return;
    }
    daemon_ = StartPrivateBus(dir / "session_bus_socket", dir / "dbus-daemon.log");
    if (daemon_ <= 0) {
        problem_ = "the private session bus did not come up: " + ReadFile(dir / "dbus-daemon.log");
        return;
    }
    // Debian's python3, where python3-dbusmock is installed.
    server_ = StartHelper({"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
                           "--logfile", log_.string()},
                          dir / "dbusmock.err", {{"DBUS_SESSION_BUS_ADDRESS", address_.toStdString()}});
    const bool registered = WaitFor(
        [this] { return Connection().interface()->isServiceRegistered(kNotifications).value(); },
        kHelperStartLimit);
    if (!registered) {
        problem_ = "the notification server did not come up: " + ReadFile(dir / "dbusmock.err");
    }
}

bool PrivateSessionBus::Installed() {
    return std::filesystem::exists("/usr/bin/dbus-daemon") &&
           std::filesystem::exists("/usr/lib/python3/dist-packages/dbusmock");
}

PrivateSessionBus::~PrivateSessionBus() {
    QDBusConnection::disconnectFromBus(kConnectionName);
    StopHelper(server_);
    StopHelper(daemon_);
}

QDBusConnection PrivateSessionBus::Connection() const {
    return QDBusConnection::connectToBus(address_, kConnectionName);
}

std::string PrivateSessionBus::CallLog() const { return ReadFile(log_); }

}  // namespace otbor::testing
