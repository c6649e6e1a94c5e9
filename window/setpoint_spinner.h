#pragma once

#include <QTimer>
#include <QWidget>

#include "controller/control_state.h"

namespace otbor {

// A tiny up-down spinner, two arrow buttons stacked: the upper one raises the position
// by the step, the lower one lowers it, and the position stops at the ends of its
// range. With the focus, the arrow keys act as the buttons and the page keys move by
// the page step. Holding a button repeats it.
class SetpointSpinner : public QWidget {
    Q_OBJECT
public:
    SetpointSpinner(const SpinnerLimits& limits, QWidget* parent);

    int Position() const { return position_; }
    const SpinnerLimits& Limits() const { return limits_; }
    // Shows a position set by the program; only the operator's moves are signalled.
    void SetPosition(int position);
    // Moves the position by `delta` as the operator's arrows and keys do (and a screen
    // reader's Increase and Decrease): it stops at the ends of the range, and a move is
    // signalled.
    void StepBy(int delta);

    QSize sizeHint() const override;

signals:
    // The operator moved the position to `position` (never to the one it had).
    void Moved(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Arrow { None, Upper, Lower };

    QRect ArrowRect(Arrow arrow) const;
    void PaintArrowButton(QPainter& painter, Arrow arrow) const;
    void ShowMoved();
    void RepeatPressedArrow();
    void Release();

    SpinnerLimits limits_;
    int position_;
    Arrow pressed_ = Arrow::None;
    QTimer repeat_;
};

}  // namespace otbor
