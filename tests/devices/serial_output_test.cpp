#include "devices/serial_output.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "devices/valve_outputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

TEST(SerialOutputTest, ADeviceWithoutModemLinesIsRefused) {
    int master = -1;
    int slave = -1;
    char pty[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, pty, nullptr, nullptr), 0);
    const testing::ScratchDirectory dir;
    const fs::path regular = dir / "ttyUSB0";
    testing::WriteFile(regular, "x");

    struct Case {
        fs::path device;
        std::string problem;
    };
    const std::string noLines = " не является последовательным портом с линиями управления";
    const Case cases[] = {
        {pty, pty + noLines},
        {"/dev/null", "/dev/null" + noLines},
        {regular, regular.string() + noLines},
        {dir / "missing", "не удалось открыть последовательный порт " + (dir / "missing").string() +
                              ": нет такого файла или устройства"},
    };
    for (const Case& c : cases) {
        const auto output = OpenValveOutput(*ParsePortSpec("serial:" + c.device.string()));
        EXPECT_FALSE(output->IsOpen()) << c.device;
        EXPECT_FALSE(output->Write(1)) << c.device;
        EXPECT_EQ(output->Problem(), c.problem);
    }
    EXPECT_EQ(testing::ReadFile(regular), "x") << "the refused file must be left untouched";
    ::close(master);
    ::close(slave);
}

int ModemLines(int fd) {
    int lines = 0;
    EXPECT_EQ(::ioctl(fd, TIOCMGET, &lines), 0);
    return lines & (TIOCM_DTR | TIOCM_RTS);
}

// A real port's lines change, so this runs only on a port named for it: an adapter with
// nothing connected, never a console.
TEST(SerialOutputTest, DrivesTheChosenLineOfARealPort) {
    const char* port = std::getenv("OTBOR_TEST_SERIAL_PORT");
    if (port == nullptr) {
        GTEST_SKIP() << "set OTBOR_TEST_SERIAL_PORT to a serial adapter with nothing connected "
                        "(/dev/ttyUSB0) to drive its lines";
    }
    struct Case {
        const char* suffix;
        int line;
        int closed;
    };
    const Case cases[] = {
        {"", TIOCM_DTR, 0},
        {":rts", TIOCM_RTS, 0},
        {":dtr:active-low", TIOCM_DTR, TIOCM_DTR},
    };
    for (const Case& c : cases) {
        const auto output =
            OpenValveOutput(*ParsePortSpec("serial:" + std::string(port) + c.suffix));
        ASSERT_TRUE(output->IsOpen()) << output->Problem();
        const int watcher = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watcher, 0) << "root may open the port beside the output";
        EXPECT_EQ(ModemLines(watcher), c.closed) << c.suffix << ": both lines cleared at start";
        EXPECT_TRUE(output->Write(1));
        EXPECT_EQ(ModemLines(watcher), c.closed ^ c.line) << c.suffix;
        EXPECT_TRUE(output->Write(0));
        EXPECT_EQ(ModemLines(watcher), c.closed) << c.suffix;
        termios settings{};
        ASSERT_EQ(::tcgetattr(watcher, &settings), 0);
        EXPECT_NE(settings.c_cflag & HUPCL, 0u) << "the kernel drops the lines on close";
        ::close(watcher);
    }
}

}  // namespace
}  // namespace otbor
