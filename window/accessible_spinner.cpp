#include "window/accessible_spinner.h"

#include <cmath>

#include <QAccessibleWidget>

#include "window/setpoint_spinner.h"

namespace otbor {
namespace {

class AccessibleSpinner : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleSpinner(SetpointSpinner* spinner) : QAccessibleWidget(spinner, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == increaseAction()) {
            Spinner()->StepBy(Spinner()->Limits().step);
        } else if (action == decreaseAction()) {
            Spinner()->StepBy(-Spinner()->Limits().step);
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QVariant currentValue() const override { return Spinner()->Position(); }
    QVariant minimumValue() const override { return Spinner()->Limits().low; }
    QVariant maximumValue() const override { return Spinner()->Limits().high; }
    QVariant minimumStepSize() const override { return Spinner()->Limits().step; }

    // A value set is a move to the nearest position the arrows can reach, as if the
    // operator had held an arrow until there.
    void setCurrentValue(const QVariant& value) override {
        const SpinnerLimits& limits = Spinner()->Limits();
        const double steps = std::round((value.toDouble() - limits.low) / limits.step);
        Spinner()->StepBy(limits.low + static_cast<int>(steps) * limits.step - Spinner()->Position());
    }

private:
    SetpointSpinner* Spinner() const { return static_cast<SetpointSpinner*>(widget()); }
};

QAccessibleInterface* SpinnerInterface(const QString& className, QObject* object) {
    if (className != QLatin1String(SetpointSpinner::staticMetaObject.className())) return nullptr;
    return new AccessibleSpinner(static_cast<SetpointSpinner*>(object));
}

}  // namespace

void InstallAccessibleSpinner() {
    static const bool installed = (QAccessible::installFactory(&SpinnerInterface), true);
    (void)installed;
}

}  // namespace otbor
