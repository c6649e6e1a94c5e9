#include "tests/app/private_session_bus.h"

#include <QDBusConnectionInterface>

#include <chrono>

#include "tests/support/file_contents.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

const QString kConnectionName = QStringLiteral("otbor-test-private-session-bus");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& dir)
    : log_(dir / "notifications.log") {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(10000)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    server_.setProcessEnvironment(environment);
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.setStandardErrorFile(QString::fromStdString((dir / "dbusmock.err").string()));
    // Debian's python3, where python3-dbusmock is installed.
    server_.start("/usr/bin/python3",
                  {"-m", "dbusmock", "--template", "notification_daemon", "--logfile",
                   QString::fromStdString(log_.string())});
    if (!server_.waitForStarted()) return;
    ready_ = WaitFor(
        [this] {
            return Connection().interface()->isServiceRegistered(kNotifications).value();
        },
        std::chrono::seconds(20));
}

PrivateSessionBus::~PrivateSessionBus() {
    QDBusConnection::disconnectFromBus(kConnectionName);
    Stop(server_);
    Stop(daemon_);
}

QDBusConnection PrivateSessionBus::Connection() const {
    return QDBusConnection::connectToBus(address_, kConnectionName);
}

std::string PrivateSessionBus::CallLog() const { return ReadFile(log_); }

}  // namespace otbor::testing
