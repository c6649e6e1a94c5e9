#include "app/operator_problems.h"

namespace otbor {
namespace {

const QString kProgramTitle = QStringLiteral("ШИМ-управление отбором");

}  // namespace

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
}

void OperatorProblems::Clear(ProblemKind kind) {
    const auto found = current_.find(kind);
    if (found == current_.end()) return;
    const Entry gone = found->second;
    current_.erase(found);
    emit Cleared(kind, gone.title, gone.detail);
    emit TitleChanged(Title());
}

bool OperatorProblems::Has(ProblemKind kind) const { return current_.contains(kind); }

QString OperatorProblems::Title() const {
    if (current_.empty()) return kProgramTitle;
    QString title = current_.begin()->second.title;
    if (current_.size() > 1) title += QStringLiteral(" (+%1)").arg(current_.size() - 1);
    return title + QStringLiteral(" — ") + kProgramTitle;
}

}  // namespace otbor
