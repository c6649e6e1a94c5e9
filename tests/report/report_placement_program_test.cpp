// The built otbor and otbor-report side by side on an X server of the test's own, with
// and without a window manager (openbox, which puts a new window in the middle of an
// empty screen), on laptop screens: the report's window, as the X server has it, never
// covers otbor's and lies on the screen.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include <QRect>

#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/private_x_server.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_window_driver.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;  // for a program's window, on a machine busy with builds

struct Desktop {
    const char* name;
    const char* screen;
    bool windowManager;
    const char* scale;
    bool reportFirst;  // the report's window opens before otbor's appears
    bool otborMovedToTheLeft;  // then the operator moves otbor's window to the screen's left edge
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

std::string Described(const char* what, const QRect& frame) {
    std::ostringstream text;
    text << what << " " << frame.x() << "," << frame.y() << " " << frame.width() << "×" << frame.height() << "; ";
    return text.str();
}

class ReportPlacementProgramTest : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "Xvfb or openbox is not installed";
        const std::string screen = GetParam().screen;
        server_ = StartXServer(screen + "x24");
        ASSERT_GT(server_.pid, 0) << "Xvfb did not start";
        screen_ = QRect(0, 0, std::stoi(screen), std::stoi(screen.substr(screen.find('x') + 1)));
        if (GetParam().windowManager) {
            windowManager_ = StartHelper({"/usr/bin/openbox", "--sm-disable"}, dir_ / "openbox.txt",
                                         {{"DISPLAY", server_.display}});
            XWindowDriver root(server_.display);
            ASSERT_TRUE(WaitFor([&] { return root.WindowManagerRuns(); }, kPatience)) << ReadFile(dir_ / "openbox.txt");
        }
        otbor_ = std::make_unique<XWindowDriver>(server_.display);
        report_ = std::make_unique<XWindowDriver>(server_.display);
    }

    void TearDown() override {
        for (const pid_t pid : {reportProgram_, otborProgram_, windowManager_}) StopHelper(pid);
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            waitpid(server_.pid, nullptr, 0);
        }
    }

    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"DISPLAY", server_.display}, {"QT_QPA_PLATFORM", "xcb"}, {"QT_SCALE_FACTOR", GetParam().scale},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=no-bus"}};
    }

    // Starts the program and waits until its window shows, framed where a window
    // manager frames it.
    void Start(pid_t& pid, XWindowDriver& window, const char* title, const std::vector<std::string>& command,
               const char* log) {
        pid = StartHelper(command, dir_ / log, Environment());
        ASSERT_TRUE(WaitFor([&] { return window.FindWindow(title); }, kPatience)) << ReadFile(dir_ / log);
        if (GetParam().windowManager) {
            ASSERT_TRUE(WaitFor([&] { return window.FrameGeometry() != window.Geometry(); }, kPatience))
                << title << " not framed";
        }
    }
    void StartOtbor() {
        Start(otborProgram_, *otbor_, "ШИМ-управление отбором",
              {OTBOR_BINARY, "--dir", dir_.Path().string(), "--sensor-file", (dir_ / "temp.txt").string(),
               "--port", "trace:" + (dir_ / "trace.txt").string()},
              "otbor.txt");
    }
    void StartReport() {
        Start(reportProgram_, *report_, "Ход отбора — otbor-report", {OTBOR_REPORT_BINARY, "--dir", dir_.Path().string()},
              "report.txt");
    }

    bool ReportBesideOtbor() const {
        const QRect report = report_->FrameGeometry();
        return !report.intersects(otbor_->FrameGeometry()) && screen_.contains(report);
    }
    std::string Frames() const {
        return Described("otbor", otbor_->FrameGeometry()) + Described("the report", report_->FrameGeometry()) +
               ReadFile(dir_ / "report.txt");
    }

    const ScratchDirectory scratch_;
    const ScratchDirectory& dir_ = scratch_;
    PrivateXServer server_;
    QRect screen_;
    pid_t windowManager_ = -1;
    pid_t otborProgram_ = -1;
    pid_t reportProgram_ = -1;
    std::unique_ptr<XWindowDriver> otbor_;
    std::unique_ptr<XWindowDriver> report_;
};

TEST_P(ReportPlacementProgramTest, TheReportNeverCoversOtbor) {
    if (GetParam().reportFirst) {
        StartReport();
        StartOtbor();
    } else {
        StartOtbor();
        StartReport();
    }
    ASSERT_TRUE(WaitFor([&] { return ReportBesideOtbor(); }, kPatience)) << Frames();
    if (!GetParam().otborMovedToTheLeft) return;

    const int widthBeside = report_->FrameGeometry().width();
    const QRect otbor = otbor_->FrameGeometry();
    otbor_->Move(otbor_->Geometry().left() - otbor.left(), otbor_->Geometry().top() - otbor.top());
    ASSERT_TRUE(WaitFor([&] { return otbor_->FrameGeometry().left() < otbor.left(); }, kPatience)) << Frames();
    // The report takes the room freed on the right.
    EXPECT_TRUE(WaitFor([&] { return ReportBesideOtbor() && report_->FrameGeometry().width() > widthBeside; }, kPatience))
        << Frames();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ReportPlacementProgramTest,
    ::testing::Values(Desktop{"Laptop", "1366x768", true, "1", false, true},
                      Desktop{"LaptopWithoutAWindowManager", "1366x768", false, "1", false, false},
                      Desktop{"SmallScreen", "1024x768", true, "1", false, false},
                      Desktop{"SmallScreenWithoutAWindowManager", "1024x768", false, "1", false, false},
                      Desktop{"ReportFirst", "1366x768", true, "1", true, false},
                      Desktop{"LaptopAtOneAndAHalf", "1366x768", true, "1.5", false, false},
                      Desktop{"SmallScreenAtTwoReportFirst", "1024x768", false, "2", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace otbor::testing
