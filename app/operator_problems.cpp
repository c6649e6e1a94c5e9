#include "app/operator_problems.h"

namespace otbor {
namespace {

const QString kProgramTitle = QStringLiteral("ШИМ-управление отбором");

}  // namespace

ProblemWeight WeightOf(ProblemKind kind) {
    switch (kind) {
    case ProblemKind::kValve:
    case ProblemKind::kValveLineChanged:
    case ProblemKind::kSensorData:
    case ProblemKind::kSensorFileKept:
    case ProblemKind::kSave:
    case ProblemKind::kAlarmSilent:
    case ProblemKind::kCalibration:  // the volumes shown and logged may be wrong
        return ProblemWeight::kAtRisk;
    case ProblemKind::kValveSimulated:
    case ProblemKind::kModemManager:
    case ProblemKind::kSleep:
    case ProblemKind::kSlept:
        return ProblemWeight::kNotice;
    }
    return ProblemWeight::kAtRisk;
}

OperatorProblems::OperatorProblems(QObject* parent) : QObject(parent) {}

void OperatorProblems::Set(ProblemKind kind, const QString& title, const QString& detail) {
    const auto found = current_.find(kind);
    if (found != current_.end() && found->second.title == title &&
        found->second.detail == detail) {
        return;
    }
    const QString before = Title();
    current_[kind] = {title, detail};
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
        current.push_back({kind, {entry.title, entry.detail, WeightOf(kind)}});
    }
    return current;
}

}  // namespace otbor
