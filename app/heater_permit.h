#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/operator_problems.h"
#include "storage/log_event.h"

namespace otbor {

// What keeps the heating from being permitted for as long as it lasts.
enum class HeaterCause {
    kCooling,      // the dephlegmator is overheated or cannot be seen
    kCoolingWater, // the cooling water's flow has stopped
    kWriteFailed,  // the heater's line could not be written: its state is unknown
};

// The heating permit, as the operator gives it and the program withdraws it. The
// program never sets the heater's power: it only permits the heating or stops it.
//
// Off at the start. Once withdrawn it stays off until the operator gives it again,
// which is refused while a cause lasts. Each withdrawal of a permit that was on (and
// any failed write, since the heater may then be on) raises the red problem
// «Нагрев выключен» with its reason, which the desktop notification follows, and
// writes an event line; the problem stays until the permit is given again.
class HeaterPermit : public QObject {
    Q_OBJECT

public:
    // `writeLine` sets the output's level (the valve's timing thread writes it);
    // `logEvent` appends an event line. Without `wired` there is no heater output:
    // nothing is permitted, written or told.
    HeaterPermit(bool wired, OperatorProblems& problems, std::function<void(bool)> writeLine,
                 std::function<void(LogEventKind, const std::string&)> logEvent,
                 QObject* parent = nullptr);

    bool Wired() const { return wired_; }
    bool Permitted() const { return permitted_; }

    // The operator gives the permit, refused with its reason shown while a cause lasts.
    void Give();
    // The operator takes it back himself: written off and logged, nothing to warn of.
    void TakeBack();
    // Withdraws the permit for `reason`, one Russian sentence for the operator.
    void Withdraw(const QString& reason);
    // A cause starts (with its reason) or ends (nothing): while it lasts the permit is
    // withdrawn and cannot be given.
    void SetCause(HeaterCause cause, const std::optional<QString>& reason);

signals:
    // Permitted() changed, or a Give() was refused: the window shows it afresh.
    void Changed();
    // A permit that was given is withdrawn, for `reason`, whatever withdrew it: the
    // operator, a cause, the program's end, the sleep or the close.
    void Withdrawn(const QString& reason);

private:
    void ShowWithdrawn(const QString& reason);

    const bool wired_;
    OperatorProblems& problems_;
    const std::function<void(bool)> writeLine_;
    const std::function<void(LogEventKind, const std::string&)> logEvent_;
    bool permitted_ = false;
    std::map<HeaterCause, QString> causes_;
};

}  // namespace otbor
