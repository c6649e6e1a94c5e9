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

#include "devices/valve_driver.h"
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

// A serial port's modem lines as the calls see them, which the test sets as another
// program would.
class FakePort : public SerialPortCalls {
public:
    explicit FakePort(int& lines) : lines_(lines) { settings_.c_cflag = HUPCL; }
    int GetLines(int, int& lines) override {
        lines = lines_;
        return 0;
    }
    int RaiseLines(int, int lines) override {
        lines_ |= lines;
        return 0;
    }
    int LowerLines(int, int lines) override {
        lines_ &= ~lines;
        return 0;
    }
    int MakeExclusive(int) override { return 0; }
    int GetSettings(int, termios& settings) override {
        settings = settings_;
        return 0;
    }
    int SetSettings(int, const termios& settings) override {
        settings_ = settings;
        return 0;
    }

    // The port's settings as the open finds them, and as the output leaves them.
    termios& Settings() { return settings_; }

private:
    int& lines_;
    termios settings_{};
};

// What another program does to the lines between two writes of the valve, and whether
// the next read-back names the valve's line.
TEST(SerialOutputTest, TheLineReadBackNamesAChangeOfTheValvesLineOnly) {
    const testing::ScratchDirectory dir;
    const fs::path device = dir / "ttyUSB0";
    testing::WriteFile(device, "");
    struct Case {
        const char* what;
        ModemLine line;
        int written;  // the valve byte written last
        int raised;   // lines another program raises after it
        int lowered;  // and lowers
        const char* named;  // the line the read-back names, or nothing
        bool opened;        // whether it says that the change opened the valve
    };
    const Case cases[] = {
        {"untouched, closed", ModemLine::kDtr, 0, 0, 0, nullptr, false},
        {"untouched, open", ModemLine::kDtr, 1, 0, 0, nullptr, false},
        {"stty raises both", ModemLine::kDtr, 0, TIOCM_DTR | TIOCM_RTS, 0, "DTR", true},
        {"the other line only", ModemLine::kDtr, 0, TIOCM_RTS, 0, nullptr, false},
        {"RTS valve, both raised", ModemLine::kRts, 0, TIOCM_DTR | TIOCM_RTS, 0, "RTS", true},
        {"dropped during a pulse", ModemLine::kDtr, 1, 0, TIOCM_DTR, "DTR", false},
    };
    for (const Case& c : cases) {
        int lines = TIOCM_DTR | TIOCM_RTS;  // as opening a tty leaves them
        SerialOutput output(device, c.line, std::make_unique<FakePort>(lines));
        ASSERT_TRUE(output.IsOpen()) << output.Problem();
        EXPECT_EQ(lines, 0) << "both lines are cleared at the start";
        ASSERT_TRUE(output.Write(static_cast<std::uint8_t>(c.written)));
        lines = (lines | c.raised) & ~c.lowered;

        const std::string change = output.LineChange();
        if (c.named == nullptr) {
            EXPECT_EQ(change, "") << c.what;
            continue;
        }
        EXPECT_TRUE(change.starts_with("линия " + std::string(c.named) + " порта " +
                                       device.string() + " была изменена другой программой"))
            << c.what << ": " << change;
        EXPECT_NE(change.find("ID_MM_DEVICE_IGNORE"), std::string::npos) << change;
        EXPECT_EQ(change.find(" (клапан был открыт)") != std::string::npos, c.opened) << c.what;
        // The next write puts the line back, and the read-back after it matches again.
        ASSERT_TRUE(output.Write(static_cast<std::uint8_t>(c.written)));
        EXPECT_EQ(output.LineChange(), "") << c.what;
    }
}

// A heater on the valve's adapter: its own line through the valve's open port, each
// line written and read back apart, in the heater's own words.
TEST(SerialOutputTest, TheOtherLineDrivesTheHeaterThroughTheValvesPort) {
    const testing::ScratchDirectory dir;
    const fs::path device = dir / "ttyUSB0";
    testing::WriteFile(device, "");
    int lines = TIOCM_DTR | TIOCM_RTS;
    SerialOutput valve(device, ModemLine::kDtr, std::make_unique<FakePort>(lines));
    const std::unique_ptr<SerialOutput> heater = valve.OtherLine(LineUse::kHeater);
    ASSERT_TRUE(heater->IsOpen()) << heater->Problem();

    ASSERT_TRUE(heater->Write(1));
    EXPECT_EQ(lines, TIOCM_RTS);
    ASSERT_TRUE(valve.Write(1));
    ASSERT_TRUE(heater->Write(0));
    EXPECT_EQ(lines, TIOCM_DTR) << "each its own line";

    lines |= TIOCM_RTS;  // another program raises the heater's line
    EXPECT_EQ(valve.LineChange(), "");
    const std::string change = heater->LineChange();
    EXPECT_TRUE(change.starts_with("линия RTS порта " + device.string() +
                                   " была изменена другой программой (она разрешала нагрев)"))
        << change;
    EXPECT_NE(change.find("otbor выключил нагрев"), std::string::npos) << change;
}

// A heater beside a valve whose port did not open cannot be driven either.
TEST(SerialOutputTest, TheOtherLineOfAPortThatDidNotOpenIsNotOpenEither) {
    const testing::ScratchDirectory dir;
    SerialOutput valve(dir / "missing", ModemLine::kDtr);
    const auto heater = valve.OtherLine(LineUse::kHeater);
    EXPECT_FALSE(heater->IsOpen());
    EXPECT_FALSE(heater->Write(0));
    EXPECT_EQ(heater->Problem(), valve.Problem());
}

// HUPCL makes the kernel drop the lines when the port closes, however the program
// ends: a port that lacks it is given it, and one that has it is left as it is.
TEST(SerialOutputTest, APortWithoutHangUpOnCloseIsGivenIt) {
    const testing::ScratchDirectory dir;
    const fs::path device = dir / "ttyUSB0";
    testing::WriteFile(device, "");
    for (const tcflag_t found : {tcflag_t{CS8 | CREAD}, tcflag_t{CS8 | CREAD | HUPCL}}) {
        int lines = 0;
        auto calls = std::make_unique<FakePort>(lines);
        FakePort& port = *calls;
        port.Settings().c_cflag = found;
        SerialOutput output(device, ModemLine::kDtr, std::move(calls));
        ASSERT_TRUE(output.IsOpen()) << output.Problem();
        EXPECT_EQ(port.Settings().c_cflag, found | HUPCL) << found;
    }
}

// Through the valve's timing thread, as the program drives the port: a period reads
// the line back before its first write, which would put the line back and hide what
// another program did; and what it found stays told through the pulse's end, which
// reads nothing back, until a period's read-back finds the line as written.
TEST(SerialOutputTest, TheDriverTellsALineRaisedFromOutsideUntilAReadBackMatches) {
    using namespace std::chrono_literals;
    const testing::ScratchDirectory dir;
    const fs::path device = dir / "ttyUSB0";
    testing::WriteFile(device, "");
    int lines = 0;
    SerialOutput output(device, ModemLine::kDtr, std::make_unique<FakePort>(lines));
    ValveDriver driver(output);
    lines |= TIOCM_DTR | TIOCM_RTS;  // stty opens the port while the valve is shut

    driver.Pulse(ValveDriver::Clock::now(), 5ms);
    driver.WaitUntilIdle();
    const std::string told = driver.CurrentStatus().lineChanged;
    EXPECT_TRUE(told.starts_with("линия DTR порта " + device.string() +
                                 " была изменена другой программой (клапан был открыт)"))
        << told;

    driver.HoldClosed(ValveDriver::Clock::now());
    driver.WaitUntilIdle();
    EXPECT_EQ(driver.CurrentStatus().lineChanged, "");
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
