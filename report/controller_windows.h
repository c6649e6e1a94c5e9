#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace otbor {

// Where the controller's windows (otbor's, known by their X window class) stand on an
// X display, as the X server has them: each with the frame a window manager put around
// it, in the display's own pixels. It follows them as they appear, move and go, with
// its own connection, and says so; it never touches them. On a desktop that is no X
// display (Wayland, offscreen) it finds none: no program may know another's place there.
class ControllerWindows : public QObject {
    Q_OBJECT
public:
    // The display `display` names (":0"), or the one DISPLAY names when empty.
    explicit ControllerWindows(const QString& display, QObject* parent = nullptr);
    ~ControllerWindows() override;

    // The display Qt shows this program's windows on, when that is an X display.
    static std::unique_ptr<ControllerWindows> OfThisDesktop(QObject* parent = nullptr);

    bool Connected() const { return connection_ != nullptr; }

    struct Window {
        QRect frame;        // on the screen, with the window manager's frame
        QMargins framing;   // what the frame adds around the window's inside
        bool operator==(const Window&) const = default;
    };
    const std::vector<Window>& Windows() const { return windows_; }

signals:
    // The windows changed: one appeared, moved, changed its size or went.
    void Changed();

private:
    void TakeEvents();
    std::vector<Window> Look();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Window> windows_;
};

}  // namespace otbor
