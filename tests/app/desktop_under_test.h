#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QRect>

#include "tests/support/accessibility_bus.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x_window_driver.h"

namespace otbor::testing {

// A desktop of the test's own for the built program: an X screen of `screen`
// ("WIDTHxHEIGHTxDEPTH"), openbox on it or no window manager, and the accessibility bus
// a screen reader reads.
class DesktopUnderTest {
public:
    DesktopUnderTest(const std::filesystem::path& dir, const std::string& screen, bool windowManager);
    ~DesktopUnderTest();
    DesktopUnderTest(const DesktopUnderTest&) = delete;
    DesktopUnderTest& operator=(const DesktopUnderTest&) = delete;

    // Whether Xvfb, openbox and the accessibility bus are installed at all.
    static bool Installed();
    // Empty once everything is up; otherwise what did not come up.
    const std::string& Problem() const { return problem_; }

    // Starts the program in `dir` (StartProgram) at Qt's scale `scale`, with no system
    // bus (so the computer that may sleep is one of its problems), and waits until its
    // window is up and, under the window manager, framed; -1 when it did not come up.
    pid_t StartOtbor(const std::string& scale, const std::vector<std::string>& options = {});

    XWindowDriver& X() { return *x_; }
    AccessibilityBus& Accessibility() { return *accessibility_; }

    // The window's inside on the screen, read through X.
    QRect Window() const { return x_->Geometry(); }
    // The object's place in the screen's pixels. (Qt's bridge gives it in the
    // program's own pixels, which are the screen's times the scale.)
    QRect OnScreen(const AccessibleObject& object) const;
    // Whether the object is showing, wholly inside the window (but for a pixel of
    // rounding at a scale other than 1).
    bool InWindow(const AccessibleObject& object) const;
    // The object named `name` (of `role`) once it shows wholly inside the window;
    // nullopt when it did not within a few seconds.
    std::optional<AccessibleObject> ShownInWindow(const QString& name, const QString& role = {}) const;

private:
    const std::filesystem::path dir_;
    const bool windowManager_;
    double scale_ = 1;
    PrivateXServer server_;
    pid_t openbox_ = -1;
    std::unique_ptr<XWindowDriver> x_;
    std::unique_ptr<AccessibilityBus> accessibility_;
    std::string problem_;
};

}  // namespace otbor::testing
