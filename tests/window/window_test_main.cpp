#include <gtest/gtest.h>

#include <QApplication>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Offscreen's own screen is 800 × 800; the window with the run program's frame under the
// column's is taller than the room that leaves for the strip to grow in, so the tests
// draw on a screen of 800 × 1000.
std::filesystem::path WriteScreenConfig() {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("otbor-window-tests-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config) << R"({"screens": [{"name": "OffscreenScreen", "x": 0, "y": 0, "width": 800,)"
                             R"( "height": 1000, "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})";
    return config;
}

}  // namespace

// The window tests need a QApplication; without a display they draw offscreen.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::filesystem::path config;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        config = WriteScreenConfig();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str());
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (!config.empty()) std::filesystem::remove(config);
    return status;
}
