#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/support/private_logind.h"

// The pulse tests tell the program that the computer is about to sleep: they need a
// logind of their own, started before Qt's D-Bus exists. The window tests need an
// application, on Qt's offscreen platform.
int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<otbor::testing::PrivateLogind> logind;
    if (!::testing::GTEST_FLAG(list_tests)) {
        logind = std::make_unique<otbor::testing::PrivateLogind>();
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
