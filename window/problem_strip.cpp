#include "window/problem_strip.h"

#include <QLabel>
#include <QPalette>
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

QLabel* MakeLine(const ShownProblem& problem, QWidget* parent) {
    auto* line = new QLabel(problem.title, parent);
    line->setObjectName(QStringLiteral("Problem"));
    line->setFont(ControlFont(Weight::Bold));
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    line->setMargin(kTextMargin);
    line->setToolTip(problem.detail);
    const Colours colours = ColoursOf(problem.weight);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colours.background);
    palette.setColor(QPalette::WindowText, colours.text);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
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
        QLabel* line = MakeLine(problem, this);
        lines_->addWidget(line);
        line->show();  // now, so that the strip's height counts it at once
    }
    setVisible(!problems.empty());
}

int ProblemStrip::HeightFor(int width) const {
    if (isHidden()) return 0;
    return lines_->totalHeightForWidth(width);
}

}  // namespace otbor
