#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/private_logind.h"

// The pulse tests tell the program that the computer is about to sleep: they need a
// logind of their own, started before Qt's D-Bus exists, and an application object.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<otbor::testing::PrivateLogind> logind;
    if (!::testing::GTEST_FLAG(list_tests)) {
        logind = std::make_unique<otbor::testing::PrivateLogind>();
    }
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
