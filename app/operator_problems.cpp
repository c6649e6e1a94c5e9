#include "app/operator_problems.h"

namespace otbor {
namespace {

const QString kProgramTitle = QStringLiteral("ШИМ-управление отбором");

}  // namespace

ProblemWeight WeightOf(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::kOverheat:
    case ProblemKind::kCoolingWater:
    case ProblemKind::kValve:
    case ProblemKind::kHeaterOff:
    case ProblemKind::kValveLineChanged:
    case ProblemKind::kCrashGuard:
    case ProblemKind::kHungStopped:  // the column went unwatched, and the heating was cut
    case ProblemKind::kSensorData:
    case ProblemKind::kSensorNumbers:  // a wrong temperature would open the valve
    case ProblemKind::kPressureRefused:
    case ProblemKind::kSensorFileKept:
    case ProblemKind::kSave:
    case ProblemKind::kAlarmSilent:
    case ProblemKind::kCalibration:  // the volumes shown and logged may be wrong
    case ProblemKind::kJarChange:    // the run stands still until the operator comes
        return ProblemWeight::kAtRisk;
    case ProblemKind::kValveSimulated:
    case ProblemKind::kPackingCold:
    case ProblemKind::kPressureStale:
    case ProblemKind::kCoolingWaterStale:
    case ProblemKind::kSettingsRefused:
    case ProblemKind::kModemManager:
    case ProblemKind::kSleep:
    case ProblemKind::kSlept:
    case ProblemKind::kProgramPaused:
    case ProblemKind::kProgramRefused:
    case ProblemKind::kRunEnded:
        return ProblemWeight::kNotice;
    }
    return ProblemWeight::kAtRisk;
}

OperatorProblems::OperatorProblems(QObject* parent) : QObject(parent) {}

void OperatorProblems::Set(ProblemKind kind, const QString& title, const QString& detail,
                           const std::optional<ProblemAction>& action) {
    const auto found = current_.find(kind);
    const bool sameText = found != current_.end() && found->second.title == title &&
                          found->second.detail == detail;
    if (sameText && found->second.action == action) return;
    if (sameText) {
        found->second.action = action;
        emit ListChanged();
        return;
    }
    const QString before = Title();
    current_[kind] = {title, detail, action};
    emit Started(kind, title, detail);
    if (Title() != before) emit TitleChanged(Title());
    emit ListChanged();
}

void OperatorProblems::Clear(ProblemKind kind) {
    const auto found = current_.find(kind);
    if (found == current_.end()) return;
    const Entry gone = found->second;
    current_.erase(found);
    emit Cleared(kind, gone.title, gone.detail);
    emit TitleChanged(Title());
    emit ListChanged();
}

bool OperatorProblems::Has(ProblemKind kind) const { return current_.contains(kind); }

QString OperatorProblems::Title() const {
    if (current_.empty()) return kProgramTitle;
    QString title = current_.begin()->second.title;
    if (current_.size() > 1) title += QStringLiteral(" (+%1)").arg(current_.size() - 1);
    return title + QStringLiteral(" — ") + kProgramTitle;
}

std::vector<ShownProblem> OperatorProblems::Current() const {
    std::vector<ShownProblem> shown;
    for (const KindAndProblem& current : CurrentWithKinds()) shown.push_back(current.problem);
    return shown;
}

std::vector<OperatorProblems::KindAndProblem> OperatorProblems::CurrentWithKinds() const {
    std::vector<KindAndProblem> current;
    for (const auto& [kind, entry] : current_) {
        current.push_back({kind, {entry.title, entry.detail, WeightOf(kind), entry.action}});
    }
    return current;
}

}  // namespace otbor
