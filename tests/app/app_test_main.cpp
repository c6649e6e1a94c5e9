#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The session tests need a running application; without a display they use Qt's
// offscreen platform. Their problems must not reach the desktop's notifications: the
// session bus they see is one where nothing listens.
int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/otbor-tests-have-no-bus", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
