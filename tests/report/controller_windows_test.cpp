// The controller's windows as an X server of the tests' own has them: windows made here
// stand for otbor's (by their class), for other programs' and for a window manager's
// frames, so that what is found is known exactly.

#include "report/controller_windows.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/private_x_server.h"

namespace otbor {
namespace {

constexpr int kPatience = 10000;  // ms; what is awaited comes at once

class ControllerWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        server_ = testing::StartXServer("1024x768x24");
        ASSERT_GT(server_.pid, 0) << "Xvfb did not start";
        x_ = xcb_connect(server_.display.c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(x_), 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
    }

    void TearDown() override {
        if (x_ != nullptr) xcb_disconnect(x_);
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            waitpid(server_.pid, nullptr, 0);
        }
    }

    // A window in `parent` with the class `windowClass` ("" for none), not yet mapped.
    xcb_window_t Window(xcb_window_t parent, const QRect& place, const std::string& windowClass,
                        bool overrideRedirect = false) {
        const xcb_window_t window = xcb_generate_id(x_);
        const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(x_, XCB_COPY_FROM_PARENT, window, parent, static_cast<std::int16_t>(place.x()),
                          static_cast<std::int16_t>(place.y()), static_cast<std::uint16_t>(place.width()),
                          static_cast<std::uint16_t>(place.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        if (!windowClass.empty()) {
            const std::string value = windowClass + '\0' + windowClass + '\0';
            xcb_change_property(x_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(value.size()), value.data());
        }
        return window;
    }

    void Map(xcb_window_t window) {
        xcb_map_window(x_, window);
        xcb_flush(x_);
    }

    testing::PrivateXServer server_;
    xcb_connection_t* x_ = nullptr;
    xcb_window_t root_ = 0;
};

// Only the controller's own windows that show, whether a window manager framed them or
// not; each change is told as it happens.
TEST_F(ControllerWindowsTest, FollowsTheControllersWindowsAsTheyAppearMoveAndGo) {
    Map(Window(root_, {10, 10, 200, 200}, "otbor-report"));
    Map(Window(root_, {20, 20, 100, 100}, "otbor", true));  // a tooltip of otbor's
    Window(root_, {30, 30, 100, 100}, "otbor");             // never mapped
    const xcb_window_t frame = Window(root_, {300, 40, 259, 700}, "");
    Map(Window(frame, {2, 22, 255, 676}, "otbor"));  // framed, the frame mapped later

    ControllerWindows windows(QString::fromStdString(server_.display));
    ASSERT_TRUE(windows.Connected());
    EXPECT_TRUE(windows.Windows().empty());
    QSignalSpy changed(&windows, &ControllerWindows::Changed);

    Map(frame);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.Windows().empty(); }, kPatience));
    EXPECT_EQ(windows.Windows(), (std::vector<ControllerWindows::Window>{{{300, 40, 259, 700}, {2, 22, 2, 2}}}));
    EXPECT_EQ(changed.count(), 1);

    const std::uint32_t place[] = {0, 0};
    xcb_configure_window(x_, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_flush(x_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.Windows().front().frame.topLeft() == QPoint(0, 0); }, kPatience));
    EXPECT_EQ(changed.count(), 2);

    const xcb_window_t unframed = Window(root_, {600, 0, 253, 728}, "otbor");
    Map(unframed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.Windows().size() == 2; }, kPatience));
    EXPECT_EQ(windows.Windows().back(), (ControllerWindows::Window{{600, 0, 253, 728}, {}}));

    xcb_unmap_window(x_, frame);
    xcb_destroy_window(x_, unframed);
    xcb_flush(x_);
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.Windows().empty(); }, kPatience));
}

// Without an X server there is nothing to find, and nothing fails.
TEST(ControllerWindowsWithoutDisplayTest, FindsNoneWhereNoXDisplayIs) {
    ControllerWindows windows(":9999");
    EXPECT_FALSE(windows.Connected());
    EXPECT_TRUE(windows.Windows().empty());
    EXPECT_EQ(ControllerWindows::OfThisDesktop(), nullptr) << "the tests draw offscreen";
}

}  // namespace
}  // namespace otbor
