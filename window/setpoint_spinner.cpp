#include "window/setpoint_spinner.h"

#include <algorithm>

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "window/accessible_spinner.h"

namespace otbor {
namespace {

constexpr int kWidth = 17;
constexpr int kHeight = 16;
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 50;
constexpr int kArrowRows = 4;

}  // namespace

SetpointSpinner::SetpointSpinner(const SpinnerLimits& limits, QWidget* parent)
    : QWidget(parent), limits_(limits), position_(limits.initial) {
    InstallAccessibleSpinner();
    setFocusPolicy(Qt::StrongFocus);
    resize(kWidth, kHeight);
    connect(&repeat_, &QTimer::timeout, this, &SetpointSpinner::RepeatPressedArrow);
}

void SetpointSpinner::SetPosition(int position) {
    if (position == position_) return;
    position_ = position;
    ShowMoved();
}

// A screen reader says the new position too.
void SetpointSpinner::ShowMoved() {
    update();
    QAccessibleValueChangeEvent moved(this, position_);
    QAccessible::updateAccessibility(&moved);
}

QSize SetpointSpinner::sizeHint() const { return {kWidth, kHeight}; }

QRect SetpointSpinner::ArrowRect(Arrow arrow) const {
    const int half = height() / 2;
    return arrow == Arrow::Upper ? QRect(0, 0, width(), half)
                                 : QRect(0, half, width(), height() - half);
}

void SetpointSpinner::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintArrowButton(painter, Arrow::Upper);
    PaintArrowButton(painter, Arrow::Lower);
}

// A classic bevelled button: crisp at this size, where the styles' rounded buttons
// leave no room for the arrow. The focus shows as arrows in the highlight colour.
void SetpointSpinner::PaintArrowButton(QPainter& painter, Arrow arrow) const {
    const QRect button = ArrowRect(arrow);
    const QPalette& colours = palette();
    const bool pressed = pressed_ == arrow;
    painter.fillRect(button, colours.color(QPalette::Button));
    if (pressed) {
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawRect(button.adjusted(0, 0, -1, -1));
    } else {
        painter.setPen(colours.color(QPalette::Light));
        painter.drawLine(button.topLeft(), button.topRight());
        painter.drawLine(button.topLeft(), button.bottomLeft());
        painter.setPen(colours.color(QPalette::Shadow));
        painter.drawLine(button.bottomLeft(), button.bottomRight());
        painter.drawLine(button.topRight(), button.bottomRight());
        painter.setPen(colours.color(QPalette::Dark));
        painter.drawLine(button.bottomLeft() + QPoint(1, -1),
                         button.bottomRight() + QPoint(-1, -1));
        painter.drawLine(button.topRight() + QPoint(-1, 1), button.bottomRight() + QPoint(-1, -1));
    }

    painter.setPen(colours.color(hasFocus() ? QPalette::Highlight : QPalette::ButtonText));
    const int shift = pressed ? 1 : 0;
    const int centreX = button.center().x() + shift;
    const int firstRow = button.top() + (button.height() - kArrowRows) / 2 + shift;
    for (int row = 0; row < kArrowRows; ++row) {
        const int halfWidth = arrow == Arrow::Upper ? row : kArrowRows - 1 - row;
        painter.drawLine(centreX - halfWidth, firstRow + row, centreX + halfWidth, firstRow + row);
    }
}

void SetpointSpinner::StepBy(int delta) {
    const int target = std::clamp(position_ + delta, limits_.low, limits_.high);
    if (target == position_) return;
    position_ = target;
    ShowMoved();
    emit Moved(position_);
}

void SetpointSpinner::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ =
        ArrowRect(Arrow::Upper).contains(event->position().toPoint()) ? Arrow::Upper : Arrow::Lower;
    update();
    repeat_.start(kRepeatDelayMs);
    StepBy(pressed_ == Arrow::Upper ? limits_.step : -limits_.step);
}

void SetpointSpinner::RepeatPressedArrow() {
    repeat_.setInterval(kRepeatIntervalMs);
    StepBy(pressed_ == Arrow::Upper ? limits_.step : -limits_.step);
}

void SetpointSpinner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Release();
    } else {
        QWidget::mouseReleaseEvent(event);
    }
}

void SetpointSpinner::Release() {
    repeat_.stop();
    pressed_ = Arrow::None;
    update();
}

void SetpointSpinner::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        StepBy(limits_.step);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        StepBy(-limits_.step);
        break;
    case Qt::Key_PageUp:
        StepBy(limits_.pageStep);
        break;
    case Qt::Key_PageDown:
        StepBy(-limits_.pageStep);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SetpointSpinner::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void SetpointSpinner::focusOutEvent(QFocusEvent* event) {
    Release();
    QWidget::focusOutEvent(event);
}

void SetpointSpinner::hideEvent(QHideEvent* event) {
    Release();
    QWidget::hideEvent(event);
}

}  // namespace otbor
