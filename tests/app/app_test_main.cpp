#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The session tests need a running application; without a display they use Qt's
// offscreen platform.
int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
