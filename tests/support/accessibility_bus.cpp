#include "tests/support/accessibility_bus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <utility>

#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;

const char kLauncher[] = "/usr/libexec/at-spi-bus-launcher";
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const AccessibleObject kDesktop{kRegistry, QStringLiteral("/org/a11y/atspi/accessible/root")};
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Deep enough for the operator's window: its frames within frames within a scroll area.
constexpr int kTreeDepth = 16;

QString ConnectionName(const void* owner, const char* bus) {
    return QStringLiteral("otbor-test-%1-%2").arg(bus).arg(reinterpret_cast<quintptr>(owner));
}

std::vector<AccessibleObject> ObjectsIn(const QDBusArgument& list) {
    std::vector<AccessibleObject> objects;
    list.beginArray();
    while (!list.atEnd()) {
        QString service;
        QDBusObjectPath path;
        list.beginStructure();
        list >> service >> path;
        list.endStructure();
        objects.push_back({service, path.path()});
    }
    list.endArray();
    return objects;
}

}  // namespace

AccessibilityBus::AccessibilityBus(const fs::path& dir, const std::string& display) {
    if (!Installed()) {
        problem_ = "dbus-daemon or at-spi-bus-launcher is not installed";
        return;
    }
    sessionBus_ = StartPrivateBus(dir / "session_bus_socket", dir / "session-bus.log");
    if (sessionBus_ <= 0) {
        problem_ = "the session bus did not come up: " + ReadFile(dir / "session-bus.log");
        return;
    }
    sessionAddress_ = BusAddress(dir / "session_bus_socket");
    // Its sockets in the test's directory, its settings in memory: nothing of the
    // machine's own desktop is touched.
    launcher_ = StartHelper({kLauncher, "--launch-immediately"}, dir / "at-spi.log",
                            {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_}, {"DISPLAY", display},
                             {"XDG_RUNTIME_DIR", dir.string()}, {"HOME", dir.string()},
                             {"GSETTINGS_BACKEND", "memory"}});
    const QDBusConnection session =
        QDBusConnection::connectToBus(QString::fromStdString(sessionAddress_), ConnectionName(this, "session"));
    const QString launcherName = QStringLiteral("org.a11y.Bus");
    if (!WaitFor([&] { return session.interface()->isServiceRegistered(launcherName).value(); },
                 kHelperStartLimit)) {
        problem_ = "at-spi-bus-launcher did not come up: " + ReadFile(dir / "at-spi.log");
        return;
    }
    const QDBusMessage address = session.call(
        QDBusMessage::createMethodCall(launcherName, QStringLiteral("/org/a11y/bus"), launcherName,
                                       QStringLiteral("GetAddress")));
    busAddress_ = address.arguments().value(0).toString();
    // As a screen reader that starts says to the programs of the session.
    session.call(QDBusMessage::createMethodCall(launcherName, QStringLiteral("/org/a11y/bus"),
                                                QStringLiteral("org.freedesktop.DBus.Properties"),
                                                QStringLiteral("Set"))
                     << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
                     << QVariant::fromValue(QDBusVariant(true)));
    // The bus starts the registry when it is first asked for.
    Bus().interface()->startService(kRegistry);
    if (!WaitFor([&] { return Bus().interface()->isServiceRegistered(kRegistry).value(); }, kHelperStartLimit)) {
        problem_ = "the accessibility registry did not come up: " + ReadFile(dir / "at-spi.log");
        return;
    }
    // Registered before any program starts, so that each learns of it at its start.
    Bus().call(QDBusMessage::createMethodCall(kRegistry, QStringLiteral("/org/a11y/atspi/registry"), kRegistry,
                                              QStringLiteral("RegisterEvent"))
               << QStringLiteral("object:state-changed:showing") << QStringList() << QString());
    Bus().connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                  this, SLOT(OnStateChanged(QDBusMessage)));
}

AccessibilityBus::~AccessibilityBus() {
    QDBusConnection::disconnectFromBus(ConnectionName(this, "accessibility"));
    QDBusConnection::disconnectFromBus(ConnectionName(this, "session"));
    StopHelper(launcher_);
    StopHelper(sessionBus_);
}

bool AccessibilityBus::Installed() { return fs::exists("/usr/bin/dbus-daemon") && fs::exists(kLauncher); }

std::vector<std::pair<std::string, std::string>> AccessibilityBus::ProgramEnvironment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", sessionAddress_}};
}

QDBusConnection AccessibilityBus::Bus() const {
    return QDBusConnection::connectToBus(busAddress_, ConnectionName(this, "accessibility"));
}

QDBusMessage AccessibilityBus::Call(const AccessibleObject& object, const QString& interface, const QString& method,
                                    const QList<QVariant>& arguments) const {
    QDBusMessage call = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    call.setArguments(arguments);
    return Bus().call(call, QDBus::Block, kAnswerLimitMs);
}

QVariant AccessibilityBus::Property(const AccessibleObject& object, const QString& interface,
                                    const QString& name) const {
    const QDBusMessage reply =
        Call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

std::vector<AccessibleObject> AccessibilityBus::Children(const AccessibleObject& object) const {
    const QDBusMessage reply = Call(object, kAccessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return ObjectsIn(reply.arguments().value(0).value<QDBusArgument>());
}

void AccessibilityBus::Walk(const AccessibleObject& object,
                            const std::function<bool(const AccessibleObject&)>& visit, int depth) const {
    for (const AccessibleObject& child : Children(object)) {
        if (visit(child)) return;
        if (depth > 0) Walk(child, visit, depth - 1);
    }
}

std::optional<AccessibleObject> AccessibilityBus::Find(const QString& name, const QString& role) const {
    std::optional<AccessibleObject> found;
    Walk(kDesktop,
         [&](const AccessibleObject& object) {
             if (found) return true;
             if (Name(object) == name && (role.isEmpty() || Role(object) == role)) found = object;
             return found.has_value();
         },
         kTreeDepth);
    return found;
}

std::vector<AccessibleObject> AccessibilityBus::FindAll(const QString& role) const {
    std::vector<AccessibleObject> found;
    Walk(kDesktop,
         [&](const AccessibleObject& object) {
             if (Role(object) == role) found.push_back(object);
             return false;
         },
         kTreeDepth);
    return found;
}

QString AccessibilityBus::Name(const AccessibleObject& object) const {
    return Property(object, kAccessible, QStringLiteral("Name")).toString();
}

QString AccessibilityBus::Role(const AccessibleObject& object) const {
    return Call(object, kAccessible, QStringLiteral("GetRoleName")).arguments().value(0).toString();
}

QString AccessibilityBus::Description(const AccessibleObject& object) const {
    return Property(object, kAccessible, QStringLiteral("Description")).toString();
}

bool AccessibilityBus::Has(const AccessibleObject& object, AccessibleState state) const {
    const QDBusMessage reply = Call(object, kAccessible, QStringLiteral("GetState"));
    const auto words = qdbus_cast<QList<uint>>(reply.arguments().value(0));
    const int bit = static_cast<int>(state);
    return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32) & 1u) != 0;
}

QRect AccessibilityBus::Extents(const AccessibleObject& object) const {
    const QDBusMessage reply = Call(object, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                    {QVariant::fromValue(0u)});  // on the screen
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    const QDBusArgument box = reply.arguments().value(0).value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return {x, y, width, height};
}

std::optional<double> AccessibilityBus::Value(const AccessibleObject& object) const {
    const QVariant value = Property(object, QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue"));
    if (!value.isValid()) return std::nullopt;
    return value.toDouble();
}

QStringList AccessibilityBus::Actions(const AccessibleObject& object) const {
    const QDBusMessage reply = Call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    QStringList names;
    list.beginArray();
    while (!list.atEnd()) {
        QString name, description, keys;
        list.beginStructure();
        list >> name >> description >> keys;
        list.endStructure();
        names << name;
    }
    list.endArray();
    return names;
}

bool AccessibilityBus::Do(const AccessibleObject& object, const QString& action) const {
    const qsizetype index = Actions(object).indexOf(action);
    if (index < 0) return false;
    const QDBusMessage reply =
        Call(object, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {static_cast<int>(index)});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

bool AccessibilityBus::SetText(const AccessibleObject& object, const QString& text) const {
    const QDBusMessage reply =
        Call(object, QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"), {text});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

std::vector<AccessibleObject> AccessibilityBus::NewlyShown() {
    QCoreApplication::processEvents();
    return std::exchange(shown_, {});
}

void AccessibilityBus::OnStateChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    if (arguments.value(0).toString() == QStringLiteral("showing") && arguments.value(1).toInt() == 1) {
        shown_.push_back({message.service(), message.path()});
    }
}

}  // namespace otbor::testing
