// The watch on a window of a real X server: its destruction by another program is told,
// the program's own close of it is not, even when the event loop turns after the close
// until the event of the window's end has come in.

#include "common/destroyed_window_watch.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/helper_process.h"
#include "tests/support/private_x_server.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_window_driver.h"

namespace otbor {
namespace {

using namespace std::chrono_literals;

// A window of the test's own on the application's X connection, which answers a change
// of its property with an event. The server sends a client's events in the order it did
// what they tell of, so once that event is in, so is every one of what was asked before
// the change.
class EventsSoFar : public QAbstractNativeEventFilter {
public:
    EventsSoFar() : connection_(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection()) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~EventsSoFar() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
    }

    // Whether the event loop has taken every event of what was asked before.
    bool Taken() {
        seen_ = false;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 1, "x");
        xcb_flush(connection_);
        return testing::WaitFor(
            [&] {
                QCoreApplication::processEvents();
                return seen_;
            },
            10s);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        if (static_cast<const xcb_property_notify_event_t*>(message)->window == window_) seen_ = true;
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    bool seen_ = false;
};

TEST(DestroyedWindowWatchTest, TellsOfAnotherProgramsDestructionButNotOfTheProgramsOwnClose) {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const testing::PrivateXServer server = testing::StartXServer();
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "otbor_common_tests";
    char* argv[] = {name, nullptr};
    {
        const QApplication application(argc, argv);
        testing::XWindowDriver hand(server.display);
        ASSERT_TRUE(hand.Connected());
        EventsSoFar events;
        const struct {
            const char* how;
            bool byAnother;
        } cases[] = {{"closed by the program", false}, {"destroyed by another program", true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.how);
            QWidget window;
            window.setWindowTitle(c.how);
            window.show();
            ASSERT_TRUE(testing::WaitFor(
                [&] {
                    QCoreApplication::processEvents();
                    return hand.FindWindow(c.how);
                },
                10s));
            const DestroyedWindowWatch watch(window);
            bool told = false;
            QObject::connect(&watch, &DestroyedWindowWatch::Destroyed, [&] { told = true; });
            if (c.byAnother) {
                hand.DestroyWindow();
            } else {
                window.close();
            }
            ASSERT_TRUE(events.Taken());
            EXPECT_EQ(told, c.byAnother);
        }
    }
    testing::StopHelper(server.pid);
}

}  // namespace
}  // namespace otbor
