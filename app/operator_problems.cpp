#include "app/operator_problems.h"

#include <QStringList>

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
    emit Started(kind, detail);
    if (Title() != before) emit TitleChanged(Title());
}

void OperatorProblems::Clear(ProblemKind kind) {
    const auto found = current_.find(kind);
    if (found == current_.end()) return;
    const QString detail = found->second.detail;
    current_.erase(found);
    emit Cleared(kind, detail);
    emit TitleChanged(Title());
}

bool OperatorProblems::Has(ProblemKind kind) const { return current_.contains(kind); }

QString OperatorProblems::Title() const {
    QStringList parts;
    for (const auto& [kind, entry] : current_) parts << entry.title;
    if (parts.isEmpty()) return kProgramTitle;
    return parts.join(QStringLiteral("; ")) + QStringLiteral(" — ") + kProgramTitle;
}

}  // namespace otbor
