#include "tests/support/private_logind.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/helper_process.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// Asked with dbus-send, since Qt must not meet the bus before its address is set.
bool LogindAnswers(const std::string& address) {
    const std::string command =
        "/usr/bin/dbus-send --bus='" + address +
        "' --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 "
        "org.freedesktop.login1.Manager.ListInhibitors >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

QDBusMessage Call(const QString& interface, const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        throw std::runtime_error("logind " + method.toStdString() + ": " +
                                 reply.errorMessage().toStdString());
    }
    return reply;
}

// The texts as Python string literals, separated by commas.
QString PythonStrings(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts) quoted << QStringLiteral("'%1'").arg(text);
    return quoted.join(QLatin1Char(','));
}

// From now on the mock's Inhibit runs `code` (Python, with the call's arguments in `args`
// and the answer to give in `ret`).
void ReplaceInhibit(const QString& code) {
    Call(kMock, QStringLiteral("AddMethod"),
         {kManager, QStringLiteral("Inhibit"), QStringLiteral("ssss"), QStringLiteral("h"), code});
}

void EmitManagerSignal(const QString& name, bool starting) {
    Call(kMock, QStringLiteral("EmitSignal"),
         {kManager, name, QStringLiteral("b"), QVariant(QVariantList{starting})});
}

}  // namespace

PrivateLogind::PrivateLogind() {
    const std::string address = BusAddress(dir_ / "system_bus_socket");
    bus_ = StartPrivateBus(dir_ / "system_bus_socket", dir_ / "dbus-daemon.log");
    if (bus_ <= 0) throw std::runtime_error("the private system bus did not come up (dbus-daemon?)");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    logind_ = StartHelper({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
                          dir_ / "logind.log");
    if (!WaitFor([&] { return LogindAnswers(address); }, kHelperStartLimit)) {
        throw std::runtime_error("the private logind did not come up (python3-dbusmock?)");
    }
}

PrivateLogind::~PrivateLogind() {
    StopHelper(logind_);
    StopHelper(bus_);
}

std::vector<Inhibitor> ListInhibitors() {
    const QDBusMessage reply = Call(kManager, QStringLiteral("ListInhibitors"), {});
    std::vector<Inhibitor> inhibitors;
    const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        inhibitors.push_back(
            {what.toStdString(), who.toStdString(), why.toStdString(), mode.toStdString()});
    }
    list.endArray();
    return inhibitors;
}

std::vector<std::string> LockModesHeldBy(const std::string& who) {
    std::vector<std::string> modes;
    for (const Inhibitor& inhibitor : ListInhibitors()) {
        if (inhibitor.who == who) modes.push_back(inhibitor.mode);
    }
    return modes;
}

void EmitPrepareForSleep(bool starting) {
    EmitManagerSignal(QStringLiteral("PrepareForSleep"), starting);
}

void EmitPrepareForShutdown(bool starting) {
    EmitManagerSignal(QStringLiteral("PrepareForShutdown"), starting);
}

// The template's own Inhibit still hands out the locks that are not refused.
void RefuseInhibitLocks(std::initializer_list<const char*> modes) {
    QStringList names;
    for (const char* mode : modes) names << QLatin1String(mode);
    ReplaceInhibit(
        QStringLiteral(
            "if args[3] in (%1,):\n"
            "    raise dbus.exceptions.DBusException('Access denied',"
            " name='org.freedesktop.DBus.Error.AccessDenied')\n"
            "ret = sys.modules['dbusmock.templates.logind'].Inhibit(self, *args)\n")
            .arg(PythonStrings(names)));
}

void ResetLogind() { Call(kMock, QStringLiteral("Reset"), {}); }

// The template's own Inhibit, with the copies made in the callback that notices the
// descriptor's end. The callback's names come in as defaults: code run by the mock
// does not see its own locals from a function it defines.
void CopyFilesWhenADelayLockIsReleased(const std::vector<std::filesystem::path>& files) {
    QStringList names;
    for (const auto& file : files) names << QString::fromStdString(file.string());
    ReplaceInhibit(
        QStringLiteral(
            "import shutil\n"
            "from gi.repository import GLib\n"
            "mo = sys.modules['dbusmock.mockobject']\n"
            "if not hasattr(mo, 'inhibitors'):\n"
            "    mo.inhibitors = []\n"
            "fd_r, fd_w = os.pipe()\n"
            "inhibitor = (args[0], args[1], args[2], args[3], 1000, 123456)\n"
            "mo.inhibitors.append(inhibitor)\n"
            "def dropped(fd, cond, inhibitor=inhibitor, mo=mo, os=os, shutil=shutil):\n"
            "    if inhibitor[3] == 'delay':\n"
            "        for f in [%1]:\n"
            "            if os.path.exists(f):\n"
            "                shutil.copyfile(f, f + '.at-release')\n"
            "    os.close(fd)\n"
            "    mo.inhibitors.remove(inhibitor)\n"
            "    return False\n"
            "GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, fd_r, GLib.IO_HUP, dropped)\n"
            "GLib.idle_add(os.close, fd_w)\n"
            "ret = fd_w\n")
            .arg(PythonStrings(names)));
}

}  // namespace otbor::testing
