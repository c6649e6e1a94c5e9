#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/private_logind.h"

// The main of the tests of whole programs and their windows. They need a running
// application; without a display they use Qt's offscreen platform. They also need a
// logind of their own, started before the application (and so Qt's D-Bus) exists;
// listing the tests needs neither. Their problems must not reach the desktop's
// notifications: the session bus they see is one where nothing listens.
int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/otbor-tests-have-no-bus", 1);
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<otbor::testing::PrivateLogind> logind;
    if (!::testing::GTEST_FLAG(list_tests)) {
        logind = std::make_unique<otbor::testing::PrivateLogind>();
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
