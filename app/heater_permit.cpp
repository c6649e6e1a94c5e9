#include "app/heater_permit.h"

#include <utility>

namespace otbor {
namespace {

const QString kTitle = QStringLiteral("Нагрев выключен");
const QString kHowToPermit =
    QStringLiteral(" Когда причина устранена, разрешите нагрев в окне («Нагрев разрешён») и "
                   "включите нагреватель его кнопкой пуска.");

}  // namespace

HeaterPermit::HeaterPermit(bool wired, OperatorProblems& problems,
                           std::function<void(bool)> writeLine,
                           std::function<void(LogEventKind, const std::string&)> logEvent,
                           QObject* parent)
    : QObject(parent),
      wired_(wired),
      problems_(problems),
      writeLine_(std::move(writeLine)),
      logEvent_(std::move(logEvent)) {}

void HeaterPermit::Give() {
    if (!wired_) return;
    if (!causes_.empty()) {
        problems_.Set(ProblemKind::kHeaterOff, kTitle,
                      QStringLiteral("Нагрев не разрешён: ") + causes_.begin()->second +
                          QStringLiteral(".") + kHowToPermit);
        emit Changed();
        return;
    }
    const bool wasPermitted = std::exchange(permitted_, true);
    writeLine_(true);
    problems_.Clear(ProblemKind::kHeaterOff);
    if (!wasPermitted) logEvent_(LogEventKind::HeaterPermitted, "нагрев разрешён оператором");
    emit Changed();
}

void HeaterPermit::TakeBack() {
    if (!wired_) return;
    writeLine_(false);
    const bool wasPermitted = std::exchange(permitted_, false);
    if (wasPermitted) logEvent_(LogEventKind::HeaterStopped, "нагрев выключен оператором");
    emit Changed();
    if (wasPermitted) emit Withdrawn(QStringLiteral("оператор выключил нагрев в окне"));
}

void HeaterPermit::Withdraw(const QString& reason) {
    if (!wired_) return;
    writeLine_(false);
    if (!std::exchange(permitted_, false)) return;
    ShowWithdrawn(reason);
    emit Changed();
    emit Withdrawn(reason);
}

// A failed write is told even when the permit was off: the line may still permit.
void HeaterPermit::SetCause(HeaterCause cause, const std::optional<QString>& reason) {
    if (!wired_) return;
    if (!reason) {
        const auto ended = causes_.find(cause);
        if (ended == causes_.end()) return;
        // The operator sees that he may permit again.
        if (problems_.Has(ProblemKind::kHeaterOff) && !permitted_) {
            problems_.Set(ProblemKind::kHeaterOff, kTitle,
                          kTitle + QStringLiteral(": устранено: ") + ended->second + QStringLiteral(".") +
                              kHowToPermit);
        }
        causes_.erase(ended);
        return;
    }
    const bool known = causes_.contains(cause) && causes_[cause] == *reason;
    causes_[cause] = *reason;
    if (known) return;
    if (cause == HeaterCause::kWriteFailed && !permitted_) {
        writeLine_(false);
        ShowWithdrawn(*reason);
        return;
    }
    Withdraw(*reason);
}

void HeaterPermit::ShowWithdrawn(const QString& reason) {
    problems_.Set(ProblemKind::kHeaterOff, kTitle,
                  kTitle + QStringLiteral(": ") + reason + QStringLiteral(".") + kHowToPermit);
    logEvent_(LogEventKind::HeaterStopped, reason.toStdString());
}

}  // namespace otbor
