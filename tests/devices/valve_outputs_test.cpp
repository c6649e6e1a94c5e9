/*
 * Checks how a port text becomes a PortSpec and what kind of output that spec then opens. One
 * table covers ParsePortSpec; the later tests hand a spec to OpenValveOutput or OpenHeaterOutput
 * and look at IsOpen, Write and Problem. A port that cannot be used still gives an object, which
 * carries the reason in Problem, while a heater port of none gives null. The refusals are brought
 * about with /dev/null, plain files, missing paths and given-up rights, so that no real port is
 * driven.
 */
#include "devices/valve_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using ::testing::HasSubstr;

// Sets only the fields a gpio text fills and leaves the others at their defaults.
PortSpec Gpio(std::string chip, std::string line, bool activeLow) {
    return {.kind = PortKind::kGpio, .gpioChip = chip, .gpioLine = line, .activeLow = activeLow};
}

// Takes the line and the polarity in every row, so the table shows what the parser fills in when
// the text names neither: DTR and not active-low.
PortSpec Serial(std::filesystem::path device, ModemLine line, bool activeLow) {
    return {.kind = PortKind::kSerial, .path = device, .modemLine = line, .activeLow = activeLow};
}

// The text is a std::string so that a row can hold a NUL byte. The length 9 in the trace row
// counts the NUL and the b after it; a plain char pointer would end at "trace:a", a well-formed
// port.
struct ParseCase {
    std::string text;
    std::optional<PortSpec> expected;
};

// Colons are settled from the end of the text. For gpio a closing active-low comes off first and
// the line is what follows the last colon left, so a:b:c gives chip a:b and line c. For serial
// only the known endings come off, so the by-path device keeps its inner colons and loses just
// :rts. The endings have one order, line and then active-low, and a repeated or swapped one is
// refused instead of becoming part of a name.
TEST(ParsePortSpecTest, KindsAndTargets) {
    // The io number is decimal unless it starts with 0x or 0X: 0x378 is 3*256 + 7*16 + 8 = 888,
    // and 0888 is 888 as well, not a broken octal number. The range ends at 65535, so 65536 and
    // 0x10000 are refused, as are signs, spaces and trailing letters.
    const ParseCase cases[] = {
        {"auto", PortSpec{PortKind::kAuto, {}, 0}},
        {"none", PortSpec{PortKind::kNone, {}, 0}},
        {"ppdev:/dev/parport0", PortSpec{PortKind::kPpdev, "/dev/parport0", 0}},
        {"ppdev:/dev/parport1", PortSpec{PortKind::kPpdev, "/dev/parport1", 0}},
        {"io:888", PortSpec{PortKind::kIoPort, {}, 888}},
        {"io:0x378", PortSpec{PortKind::kIoPort, {}, 888}},
        {"io:0X378", PortSpec{PortKind::kIoPort, {}, 888}},
        {"io:0888", PortSpec{PortKind::kIoPort, {}, 888}},
        {"io:0", PortSpec{PortKind::kIoPort, {}, 0}},
        {"io:65535", PortSpec{PortKind::kIoPort, {}, 65535}},
        {"io:0xffff", PortSpec{PortKind::kIoPort, {}, 65535}},
        {"trace:/tmp/valve.txt", PortSpec{PortKind::kTrace, "/tmp/valve.txt", 0}},
        {"trace:valve.txt", PortSpec{PortKind::kTrace, "valve.txt", 0}},
        {"trace:c:/a:b", PortSpec{PortKind::kTrace, "c:/a:b", 0}},
        {"gpio:gpiochip0:17", Gpio("gpiochip0", "17", false)},
        {"gpio:/dev/gpiochip0:GPIO17", Gpio("/dev/gpiochip0", "GPIO17", false)},
        {"gpio:pinctrl-bcm2711:17:active-low", Gpio("pinctrl-bcm2711", "17", true)},
        {"gpio:a:b:c", Gpio("a:b", "c", false)},  // a label may hold a colon
        {"gpio:gpiochip0:-1", Gpio("gpiochip0", "-1", false)},  // a name, refused on opening
        {"serial:/dev/ttyUSB0", Serial("/dev/ttyUSB0", ModemLine::kDtr, false)},
        {"serial:/dev/ttyUSB0:dtr", Serial("/dev/ttyUSB0", ModemLine::kDtr, false)},
        {"serial:/dev/ttyUSB0:rts", Serial("/dev/ttyUSB0", ModemLine::kRts, false)},
        {"serial:/dev/ttyACM0:active-low", Serial("/dev/ttyACM0", ModemLine::kDtr, true)},
        {"serial:/dev/ttyACM0:rts:active-low", Serial("/dev/ttyACM0", ModemLine::kRts, true)},
        {"serial:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:rts",
         Serial("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", ModemLine::kRts, false)},
        {"serial:ttyUSB0", Serial("ttyUSB0", ModemLine::kDtr, false)},
        // Malformed or unknown.
        {"", std::nullopt},
        {"ppdev:", std::nullopt},
        {"ppdev", std::nullopt},
        {"io:", std::nullopt},
        {"io:abc", std::nullopt},
        {"io:70000", std::nullopt},
        {"io:65536", std::nullopt},
        {"io:0x10000", std::nullopt},
        {"io:-1", std::nullopt},
        {"io:+888", std::nullopt},
        {"io:0x", std::nullopt},
        {"io: 888", std::nullopt},
        {"io:888 ", std::nullopt},
        {"io:888x", std::nullopt},
        {"io:99999999999999999999999", std::nullopt},
        {"bogus", std::nullopt},
        {"bogus:x", std::nullopt},
        {"trace:", std::nullopt},
        {std::string("trace:a\0b", 9), std::nullopt},
        {"Auto", std::nullopt},
        {"auto:", std::nullopt},
        {"none:x", std::nullopt},
        {" auto", std::nullopt},
        {"gpio", std::nullopt},
        {"gpio:", std::nullopt},
        {"gpio:gpiochip0", std::nullopt},
        {"gpio:gpiochip0:", std::nullopt},
        {"gpio::17", std::nullopt},
        {"gpio:gpiochip0:active-low", std::nullopt},
        {"gpio:gpiochip0:17:active-low:active-low", std::nullopt},
        {"gpio:gpiochip0:active-low:17", std::nullopt},
        {std::string("gpio:gpio\0chip0:17", 18), std::nullopt},
        {"serial:", std::nullopt},
        {"serial", std::nullopt},
        {"serial:dtr", std::nullopt},
        {"serial::rts", std::nullopt},
        {"serial::active-low", std::nullopt},
        {"serial:/dev/ttyUSB0:dtr:rts", std::nullopt},
        {"serial:/dev/ttyUSB0:rts:rts", std::nullopt},
        {"serial:/dev/ttyUSB0:active-low:rts", std::nullopt},
        {"serial:/dev/ttyUSB0:active-low:active-low", std::nullopt},
        {std::string("serial:/dev/tty\0USB0", 20), std::nullopt},
        {"Serial:/dev/ttyUSB0", std::nullopt},
        {"GPIO:gpiochip0:17", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        // EXPECT and not ASSERT, so one run shows every row that parses differently.
        EXPECT_EQ(ParsePortSpec(c.text), c.expected) << "port text \"" << c.text << "\"";
    }
}

TEST(PpdevOutputTest, PathsThatAreNoParallelPortAreRefusedClearly) {
    const testing::ScratchDirectory dir;
    const std::filesystem::path regular = dir / "not-a-port";
    // The single x is there to be lost: a write to the file or a truncation on opening would show
    // in the last check.
    std::ofstream(regular) << "x";

    struct Case {
        std::filesystem::path path;
        std::string problem;
    };
    // The first two paths exist and are told apart from a port only by what they are; the third
    // cannot be opened at all, so its text differs and ends with the system's reason.
    const Case cases[] = {
        {"/dev/null", "/dev/null не является параллельным портом"},
        {regular, regular.string() + " не является параллельным портом"},
        {dir / "missing", "не удалось открыть параллельный порт " + (dir / "missing").string() +
                              ": нет такого файла или устройства"},
    };
    for (const Case& c : cases) {
        const auto output = OpenValveOutput(PortSpec{PortKind::kPpdev, c.path, 0});
        ASSERT_NE(output, nullptr);
        EXPECT_FALSE(output->IsOpen()) << c.path;
        // The write is tried on the refused output on purpose, to show that it fails and, by the
        // check after the loop, that nothing gets into the plain file.
        EXPECT_FALSE(output->Write(1)) << c.path;
        EXPECT_EQ(output->Problem(), c.problem) << c.path;
    }
    EXPECT_EQ(testing::ReadFile(regular), "x") << "the refused file must be left untouched";
}

TEST(AutoOutputTest, FallsBackToNoneWithoutAParallelPort) {
    // Where the default port exists auto may open it, and the Write(1) below would then reach real
    // hardware.
    if (std::filesystem::exists(kDefaultParallelPort)) {
        GTEST_SKIP() << "this machine has " << kDefaultParallelPort;
    }
    const auto output = OpenValveOutput(*ParsePortSpec(kDefaultPortSpec));
    ASSERT_NE(output, nullptr);
    // Not open and yet Write succeeds: with no port to drive there is nothing that can fail. A
    // port named in the text that could not be opened answers false instead, as the ppdev test
    // shows.
    EXPECT_FALSE(output->IsOpen());
    EXPECT_TRUE(output->Write(1)) << "writing nothing is not a failure";
    EXPECT_THAT(output->Problem(), HasSubstr("параллельный порт не найден"));
    EXPECT_THAT(output->Problem(), HasSubstr("/dev/parport0"));
}

TEST(NoneOutputTest, WritesNothingAndSaysTheValveIsNotDriven) {
    const auto output = OpenValveOutput(*ParsePortSpec("none"));
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->IsOpen());
    EXPECT_TRUE(output->Write(1));
    EXPECT_TRUE(output->Write(0));
    // Problem is filled although both writes succeeded, so a true from Write does not mean that a
    // valve moved.
    EXPECT_THAT(output->Problem(), HasSubstr("клапан не управляется"));
}

// The heating is not permitted from the start: a heater output is written off as it
// opens, and none is no output at all.
TEST(HeaterOutputTest, OpensWrittenOffAndNoneIsNoOutput) {
    const testing::ScratchDirectory dir;
    const auto valve = OpenValveOutput(*ParsePortSpec("none"));
    EXPECT_EQ(OpenHeaterOutput(*ParsePortSpec("none"), *ParsePortSpec("none"), *valve), nullptr);

    const auto heater =
        OpenHeaterOutput(*ParsePortSpec("trace:" + (dir / "heater.txt").string()),
                         *ParsePortSpec("none"), *valve);
    ASSERT_NE(heater, nullptr);
    EXPECT_TRUE(heater->IsOpen());
    // The test itself writes nothing, so this line comes from the opening. The ending is compared
    // with its space, which keeps a value such as 10 from passing, and the time before it is left
    // free.
    EXPECT_THAT(testing::ReadFile(dir / "heater.txt"), ::testing::EndsWith(" 0\n"));

    // The device name lies in the scratch directory, where no adapter can answer to it. Unlike
    // none, a heater port that fails to open gives an object, so its reason can be shown.
    const auto missing = OpenHeaterOutput(
        *ParsePortSpec("serial:" + (dir / "ttyUSB9").string()), *ParsePortSpec("none"), *valve);
    EXPECT_FALSE(missing->IsOpen());
    EXPECT_THAT(missing->Problem(), HasSubstr((dir / "ttyUSB9").string()));
}

// ioperm as root would succeed, and the test must never touch a real I/O port, so the
// refusal is checked in a child that has given up root first; the child never writes.
TEST(IoPortOutputDeathTest, RefusedWithoutRawIoPermission) {
    // The block runs in a child process, which reports through its exit status and stderr: 0 means
    // the port was refused, and the text must match one of the listed reasons, since machines
    // differ in whether they support port access. The group is given up before the user, because
    // after setuid the process would no longer have the right to change its group.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
                // Status 2 keeps this apart from 1, a port that did open; either one fails the
                // test. std::_Exit ends the child at once, without running destructors or exit
                // handlers.
                std::fputs("could not give up root", stderr);
                std::_Exit(2);
            }
            const auto output = OpenValveOutput(*ParsePortSpec("io:888"));
            std::fputs(output->Problem().c_str(), stderr);
            std::_Exit(output->IsOpen() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "нет доступа к порту ввода-вывода 888 \\(0x378\\): (нужны права root|операция не "
        "поддерживается системой)|прямой доступ к порту ввода-вывода 888 \\(0x378\\) на этой "
        "машине не поддерживается");
}

}  // namespace
}  // namespace otbor
