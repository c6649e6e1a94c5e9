#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

namespace otbor::testing {

// One object of a program's accessible tree, as a screen reader finds it on the bus.
struct AccessibleObject {
    QString service;  // the program's connection to the bus
    QString path;
    bool operator==(const AccessibleObject&) const = default;
};

// The states a screen reader reads of an object (AT-SPI's numbers).
enum class AccessibleState { kChecked = 4, kEnabled = 8, kShowing = 25, kVisible = 30 };

// A desktop's accessibility of the test's own, as a desktop session starts it for a
// screen reader: a session bus (dbus-daemon) with at-spi-bus-launcher on it, which
// starts the accessibility bus and its registry; and a screen reader's view of the
// programs on it: their accessible objects' names, roles, states, places and actions.
// Every call to a program is given kAnswerLimitMs to answer: one that holds a call
// longer is as good as hung to a screen reader.
class AccessibilityBus : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnswerLimitMs = 5000;

    // For the programs on the X display `display`.
    AccessibilityBus(const std::filesystem::path& dir, const std::string& display);
    ~AccessibilityBus() override;

    // Whether dbus-daemon and at-spi-bus-launcher are on this machine at all.
    static bool Installed();
    // Empty once the buses and the registry are up; otherwise what did not come up.
    const std::string& Problem() const { return problem_; }
    // What a program started from now on needs to be seen by the screen reader.
    std::vector<std::pair<std::string, std::string>> ProgramEnvironment() const;

    // The first object named `name` (and of `role`, when given: "check box", "push
    // button", "spin box", "label", "panel", "scroll bar"...) in the trees of the
    // programs on the bus, depth first.
    std::optional<AccessibleObject> Find(const QString& name, const QString& role = {}) const;
    // Every object of `role` in the trees.
    std::vector<AccessibleObject> FindAll(const QString& role) const;
    std::vector<AccessibleObject> Children(const AccessibleObject& object) const;

    QString Name(const AccessibleObject& object) const;
    QString Role(const AccessibleObject& object) const;
    QString Description(const AccessibleObject& object) const;
    bool Has(const AccessibleObject& object, AccessibleState state) const;
    // Its place on the screen.
    QRect Extents(const AccessibleObject& object) const;
    std::optional<double> Value(const AccessibleObject& object) const;
    QStringList Actions(const AccessibleObject& object) const;
    // Runs the action named `action` ("Toggle", "Press", "Increase"...): false when the
    // object has none such, or the program did not answer within kAnswerLimitMs.
    bool Do(const AccessibleObject& object, const QString& action) const;
    // Replaces the text of an editable object as a screen reader's user types it.
    bool SetText(const AccessibleObject& object, const QString& text) const;

    // The objects that have begun to show since the last call: a popup menu is reached
    // only this way, as it is no child of the program's windows.
    std::vector<AccessibleObject> NewlyShown();

private slots:
    void OnStateChanged(const QDBusMessage& message);

private:
    QDBusMessage Call(const AccessibleObject& object, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments = {}) const;
    QVariant Property(const AccessibleObject& object, const QString& interface, const QString& name) const;
    void Walk(const AccessibleObject& object, const std::function<bool(const AccessibleObject&)>& visit,
              int depth) const;
    QDBusConnection Bus() const;

    pid_t sessionBus_ = -1;
    pid_t launcher_ = -1;
    std::string sessionAddress_;
    QString busAddress_;
    std::string problem_;
    std::vector<AccessibleObject> shown_;
};

}  // namespace otbor::testing
