#include "devices/output_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace otbor {
namespace {

// Where a guard would have nothing to write and no program to stop, none is started, and
// a missing guard program is then no problem; a port it would write, or a serial port
// whose lines a hung program holds, makes it one, named with its cause.
TEST(OutputGuardTest, OnlyPortsThatStayAsTheyWereAfterACrashAreGuarded) {
    const std::string missing = "/nonexistent/otbor-guard";
    struct Case {
        std::vector<std::string> ports;
        std::string problem;
    };
    const std::string refused = missing + ": нет такого файла или устройства";
    const Case cases[] = {
        {{}, ""},
        {{"none"}, ""},
        {{"serial:/dev/ttyUSB0"}, refused},  // the kernel drops its lines, once the program is stopped
        {{"auto"}, ""},                  // the caller names the port auto found
        {{"not a port"}, ""},
        {{"ppdev:/dev/parport0"}, refused},
        {{"io:888"}, refused},
        {{"gpio:gpiochip0:17"}, refused},
        {{"none", "trace:/tmp/trace.txt"}, refused},
    };
    for (const Case& c : cases) {
        const OutputGuard guard({.program = missing, .portSpecs = c.ports});
        EXPECT_EQ(guard.Problem(), c.problem) << (c.ports.empty() ? "" : c.ports.back());
    }
}

}  // namespace
}  // namespace otbor
