#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <memory>

class QLabel;
class QWidget;

namespace otbor {

class ControllerWindows;

// Keeps the report's window out of the controller's way: placed beside otbor's window
// (report/window_placement.h) at the start, and again when otbor's window appears,
// when it comes over the report, and, while it stands in the middle of the screen (the
// hint asks the operator to move it to an edge), whenever it moves. The report moves;
// otbor's window never does.
class BesideController : public QObject {
public:
    // `hint` is the window's line that asks for otbor's window to go to an edge.
    BesideController(QWidget& window, QLabel& hint, std::unique_ptr<ControllerWindows> controller);
    ~BesideController() override;

    void Place();

private:
    void Follow();
    bool CoversController() const;

    QWidget& window_;
    QLabel& hint_;
    std::unique_ptr<ControllerWindows> controller_;  // none where no X display tells of it
    QTimer settle_;  // a window being dragged reports every step: the report follows the last
    std::size_t windowsSeen_ = 0;
    bool inTheMiddle_ = false;
};

}  // namespace otbor
