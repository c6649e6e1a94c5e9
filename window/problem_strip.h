#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace otbor {

// How much a problem weighs: whether take-off or its record is at risk now, or the
// operator should only know of it.
enum class ProblemWeight { kAtRisk, kNotice };

// A button beside a problem's line for what the operator can do about it at once.
struct ProblemAction {
    QString text;            // the button's caption
    QString accessibleName;  // what a screen reader calls it, the problem included
    std::function<void()> run;

    bool operator==(const ProblemAction& other) const {
        return text == other.text && accessibleName == other.accessibleName;
    }
};

struct ShownProblem {
    QString title;   // the one short line
    QString detail;  // what it is and what to do, shown when the line is hovered
    ProblemWeight weight;
    std::optional<ProblemAction> action = std::nullopt;
};

// The strip under the window's layout that lists the operator's current problems, one
// wrapped line each in the colour of its weight, with its button beside it where it
// has one (reached by Tab after the window's own controls). It is hidden while there is
// none.
class ProblemStrip : public QWidget {
    Q_OBJECT
public:
    explicit ProblemStrip(QWidget* parent);

    // Shows `problems` in their order, the most urgent first.
    void Show(const std::vector<ShownProblem>& problems);

    // The height the strip takes at `width`: 0 while it is hidden.
    int HeightFor(int width) const;

    // The height of a strip of `lines` problems that each take one line.
    static int HeightOfLines(int lines);

private:
    QVBoxLayout* lines_;
};

}  // namespace otbor
