#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

namespace otbor::testing {

// What an operator's hand and a window manager do to another program's window on an
// X display: clicks inside it, and the "are you alive" ping by which window managers
// tell a frozen window. The click is delivered as the X server delivers one, into the
// program's event queue, so its answer shows how soon the program's loop takes it.
class XWindowDriver {
public:
    explicit XWindowDriver(const std::string& display);
    ~XWindowDriver();
    XWindowDriver(const XWindowDriver&) = delete;
    XWindowDriver& operator=(const XWindowDriver&) = delete;

    bool Connected() const { return connection_ != nullptr; }

    // Sets the X resources that programs started from now on read ("Xft.dpi:\t120\n").
    void SetResources(const std::string& resources);

    // Whether a window manager has taken the screen (it says so on the root window).
    bool WindowManagerRuns() const;
    // The room the window manager leaves for windows (its work area), or the whole
    // screen where none runs.
    QRect WorkArea() const;

    // Finds the top-level window whose title contains `title`, also inside the frame a
    // window manager put around it.
    bool FindWindow(const std::string& title);

    // The window's inside on the screen, and the screen's picture of it, in X pixels.
    QRect Geometry() const;
    QImage Grab() const;
    // The window's whole height on the screen: its inside and the window manager's frame.
    QRect FrameGeometry() const;

    // Moves the window's inside to (x, y) of the screen, as a program asks it: a window
    // manager moves its frame with it.
    void Move(int x, int y);

    // A left click at (x, y) in the window's own pixels.
    void Click(int x, int y);

    // Destroys the window from outside, as a task killer or a script can, and returns
    // once the server has.
    void DestroyWindow();

    // Sends a ping and waits for the program's answer; how long it took, or nullopt
    // when none came within `limit`.
    std::optional<std::chrono::microseconds> Ping(std::chrono::milliseconds limit);

private:
    xcb_atom_t Atom(const char* name) const;
    std::string Title(xcb_window_t window) const;
    bool FindIn(xcb_window_t parent, const std::string& title, int depth);
    void SendButton(std::uint8_t type, int x, int y);
    xcb_timestamp_t NextTime();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_timestamp_t time_ = 1000;
};

}  // namespace otbor::testing
