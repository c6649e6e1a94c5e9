#include "tests/app/desktop_under_test.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "tests/app/program_under_test.h"
#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

DesktopUnderTest::DesktopUnderTest(const fs::path& dir, const std::string& screen, bool windowManager)
    : dir_(dir), windowManager_(windowManager) {
    server_ = StartXServer(screen);
    if (server_.pid <= 0) {
        problem_ = "Xvfb did not start";
        return;
    }
    x_ = std::make_unique<XWindowDriver>(server_.display);
    if (windowManager_) {
        openbox_ = StartHelper({"/usr/bin/openbox", "--sm-disable"}, dir_ / "openbox.txt",
                               {{"DISPLAY", server_.display}});
        if (!WaitFor([&] { return x_->WindowManagerRuns(); }, kHelperStartLimit)) {
            problem_ = "openbox did not start: " + ReadFile(dir_ / "openbox.txt");
            return;
        }
    }
    accessibility_ = std::make_unique<AccessibilityBus>(dir_, server_.display);
    problem_ = accessibility_->Problem();
}

DesktopUnderTest::~DesktopUnderTest() {
    accessibility_.reset();
    StopHelper(openbox_);
    x_.reset();
    if (server_.pid > 0) {
        kill(server_.pid, SIGTERM);
        waitpid(server_.pid, nullptr, 0);
    }
}

bool DesktopUnderTest::Installed() {
    return fs::exists("/usr/bin/Xvfb") && fs::exists("/usr/bin/openbox") && AccessibilityBus::Installed();
}

pid_t DesktopUnderTest::StartOtbor(const std::string& scale, const std::vector<std::string>& options) {
    scale_ = std::stod(scale);
    const auto environment = accessibility_->ProgramEnvironment();
    const pid_t program = StartProgram(dir_, server_.display.c_str(), options, [scale, environment] {
        unsetenv("QT_ENABLE_HIGHDPI_SCALING");
        setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    });
    if (!WaitFor([&] { return x_->FindWindow("ШИМ-управление отбором"); }, 20s)) return -1;
    if (windowManager_ && !WaitFor([&] { return x_->FrameGeometry() != x_->Geometry(); }, 10s)) return -1;
    return program;
}

QRect DesktopUnderTest::OnScreen(const AccessibleObject& object) const {
    const QRect place = accessibility_->Extents(object);
    const auto scaled = [this](int pixels) { return static_cast<int>(std::lround(pixels * scale_)); };
    return {scaled(place.x()), scaled(place.y()), scaled(place.width()), scaled(place.height())};
}

bool DesktopUnderTest::InWindow(const AccessibleObject& object) const {
    // The program's pixel is rounded to the screen's: a window at an odd x at scale 2
    // puts its inside half a pixel of its own off.
    const int rounding = static_cast<int>(std::ceil(scale_)) - 1;
    return accessibility_->Has(object, AccessibleState::kShowing) &&
           Window().contains(OnScreen(object).adjusted(rounding, rounding, -rounding, -rounding));
}

// The window settles once the window manager has placed it, and a strip line is laid
// out only once it shows.
std::optional<AccessibleObject> DesktopUnderTest::ShownInWindow(const QString& name, const QString& role) const {
    std::optional<AccessibleObject> found;
    WaitFor([&] {
        found = accessibility_->Find(name, role);
        return found && InWindow(*found);
    }, 10s);
    if (!found || !InWindow(*found)) return std::nullopt;
    return found;
}

}  // namespace otbor::testing
