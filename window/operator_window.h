#pragma once

#include <array>
#include <string>
#include <vector>

#include <QWidget>

#include "controller/control_state.h"
#include "window/problem_strip.h"
#include "window/window_arrangement.h"
#include "window/window_controls.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace otbor {

class ColumnFrame;
class ProgramFrame;
class SetpointSpinner;

// The operator's only window, "Form1": every quantity of the state in a field named
// after it, the five setpoint spinners, the alarm and note check boxes, the note and
// the statistics reset. The layout is fixed; resizing the window moves nothing.
//
// The window edits the state it is given. Its own handlers refresh it after they
// change the state; whoever else changes the state calls ShowState().
//
// To the drawn layout the window adds the column's frame (ColumnFrame): the heating
// permit, the wait for the column's warming, the barometer's pressure with the packing
// threshold it corrects, «Запомнить», which takes that threshold from the column, and
// the still's temperature (the third reading, T3); under it, the run program's frame
// (ProgramFrame); and under them a strip that lists the operator's current problems.
// They stand under the layout where the screen is tall enough, and to its right where
// it is not (window_arrangement.h). The window grows by the strip and shrinks back when
// it goes, and never becomes larger than the screen can hold: what does not fit of the
// layout scrolls, while the added frames and the strip stay in sight.
class OperatorWindow : public QWidget {
    Q_OBJECT
public:
    explicit OperatorWindow(ControlState& state, QWidget* parent = nullptr);

    // Shows the state in every field, spinner, check box and the note.
    void ShowState();

    // Lists `problems` in the strip, the most urgent first; none hides it.
    void ShowProblems(const std::vector<ShownProblem>& problems);

    // Shows the heating permit: given or not; without `wired` there is no heater output
    // and the control cannot be used.
    void ShowHeater(bool wired, bool permitted);

    // Ticks «Ждать прогрева колонны» as the settings say.
    void ShowWarmUpWait(bool wait);

    // The pressure and the packing threshold the law compares with, in a few words, and
    // the whole of it for the tooltip and a screen reader.
    void ShowPackingThreshold(const QString& shown, const QString& explained);

    // Whether «Запомнить» can take the threshold from the column now, and what it would
    // set or why it cannot, which its tooltip says.
    void OfferToRemember(bool possible, const QString& explained);

    // Moves the spinner of V(`index`) to `position` (in its range) as the operator's
    // hand would: the state follows, and SpinnerMoved is emitted.
    void MoveSpinnerTo(int index, int position);

    // The run program's frame, which its wiring fills and listens to.
    ProgramFrame& Program() { return *program_; }

signals:
    // The window is closing; emitted once, by the first close event, which is never
    // refused.
    void Closing();
    // The operator ticked or unticked `Che`; the alarm count has been reset already.
    void AlarmClicked(bool checked);
    // The operator moved the spinner of V(`index`); the state follows it already.
    void SpinnerMoved(int index);
    // The operator asks for the heating permit (`checked`) or takes it back, by the
    // mouse, the keyboard or a screen reader. The box shows what ShowHeater() says, not
    // the click.
    void HeaterClicked(bool checked);
    // The operator ticked or unticked «Ждать прогрева колонны»; the box shows it already.
    void WarmUpWaitClicked(bool checked);
    // The operator asks to take the packing threshold from the column.
    void RememberClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct Readout {
        QLabel* label;
        const std::string* text;
    };

    void BuildTemperatureFrame();
    void BuildPeriodFrame();
    void BuildStatisticsFrame();
    void BuildAlarmFrame();
    void BuildNoteFrame();
    void BuildColumnFrame();
    void AddHeaterRow();
    void AddWarmUpRow();
    void AddPressureRow();
    void BuildProgramFrame();
    void AddField(QWidget* frame, const char* name, const std::string& text, Twips place,
                  ReadoutLook look = {});
    void AddSpinner(QWidget* frame, int index, const QString& accessibleName, Twips place);
    void SetFocusOrder();
    WindowParts Parts() const;
    void Arrange();
    void TakeOperatorsHeight();
    bool HasFittedSize() const;
    QSize FittedSize() const;
    void Refit();
    void FitToScreen();
    QSize ScreenRoom() const;
    void KeepOnScreen();

    void OnSpinnerMoved(int index, int position);
    void OnAlarmClicked(bool checked);
    void OnResetClicked();
    void OnNoteEdited();

    ControlState& state_;
    QScrollArea* scroll_;
    QWidget* layout_;
    QWidget* frames_ = nullptr;  // the column's frame and the run program's under it
    ColumnFrame* column_ = nullptr;
    ProblemStrip* strip_ = nullptr;
    FramesPlace place_ = FramesPlace::kBelow;
    // What the operator added to the window's natural height by resizing it, and the
    // size the window was last given to fit the screen: a size that differs is the
    // operator's own.
    int operatorsExtraHeight_ = 0;
    QSize fittedSize_;
    std::vector<Readout> readouts_;
    std::array<SetpointSpinner*, kSpinnerCount> spinners_{};
    QCheckBox* alarm_ = nullptr;
    QCheckBox* noteWanted_ = nullptr;
    QPlainTextEdit* note_ = nullptr;
    QPushButton* reset_ = nullptr;
    QCheckBox* heater_ = nullptr;
    QLabel* heaterState_ = nullptr;
    QCheckBox* warmUpWait_ = nullptr;
    QLabel* packingThreshold_ = nullptr;
    QPushButton* remember_ = nullptr;
    QLabel* still_ = nullptr;
    ProgramFrame* program_ = nullptr;
    bool closing_ = false;
};

}  // namespace otbor
