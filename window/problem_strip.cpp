#include "window/problem_strip.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/window_controls.h"

namespace otbor {
namespace {

constexpr int kLineSpacing = 1;
constexpr int kTextMargin = 3;

struct Colours {
    QColor background;
    QColor text;
};

Colours ColoursOf(ProblemWeight weight) {
    switch (weight) {
    case ProblemWeight::kAtRisk:
        return {QColor(0xC0, 0x00, 0x00), Qt::white};
    case ProblemWeight::kNotice:
        return {QColor(0xFF, 0xE0, 0x40), Qt::black};
    }
    return {Qt::white, Qt::black};
}

void Colour(QWidget* widget, ProblemWeight weight) {
    const Colours colours = ColoursOf(weight);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colours.background);
    palette.setColor(QPalette::WindowText, colours.text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLabel* MakeLabel(const ShownProblem& problem, QWidget* parent) {
    auto* line = new QLabel(problem.title, parent);
    line->setObjectName(QStringLiteral("Problem"));
    line->setFont(ControlFont(Weight::Bold));
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    line->setMargin(kTextMargin);
    line->setToolTip(problem.detail);
    Colour(line, problem.weight);
    return line;
}

// The action runs after the click has been handled: it may change the problems, and
// the strip then rebuilds itself without this button.
QPushButton* MakeButton(const ProblemAction& action, QWidget* parent) {
    auto* button = new QPushButton(action.text, parent);
    button->setObjectName(QStringLiteral("ProblemAction"));
    button->setFont(ControlFont(Weight::Bold));
    button->setAccessibleName(action.accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QPushButton::clicked, button, action.run, Qt::QueuedConnection);
    return button;
}

// The problem's label, alone or with its button to the right, in its weight's colour.
QWidget* MakeLine(const ShownProblem& problem, QWidget* parent) {
    if (!problem.action) return MakeLabel(problem, parent);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ProblemRow"));
    Colour(row, problem.weight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, kTextMargin, 0);
    layout->addWidget(MakeLabel(problem, row), 1);
    layout->addWidget(MakeButton(*problem.action, row), 0, Qt::AlignVCenter);
    return row;
}

}  // namespace

ProblemStrip::ProblemStrip(QWidget* parent) : QWidget(parent), lines_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("Problems"));
    lines_->setContentsMargins(0, kLineSpacing, 0, 0);
    lines_->setSpacing(kLineSpacing);
    hide();
}

void ProblemStrip::Show(const std::vector<ShownProblem>& problems) {
    while (QLayoutItem* item = lines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const ShownProblem& problem : problems) {
        QWidget* line = MakeLine(problem, this);
        lines_->addWidget(line);
        line->show();  // now, so that the strip's height counts it at once
    }
    setVisible(!problems.empty());
}

int ProblemStrip::HeightFor(int width) const {
    if (isHidden()) return 0;
    return lines_->totalHeightForWidth(width);
}

int ProblemStrip::HeightOfLines(int lines) {
    const int line = QFontMetrics(ControlFont(Weight::Bold)).height() + 2 * kTextMargin;
    return kLineSpacing + lines * (line + kLineSpacing);
}

}  // namespace otbor
