#include "app/crash_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/port_options.h"
#include "tests/support/fake_devices.h"

namespace otbor {
namespace {

using Specs = std::vector<std::string>;
using testing::WithPort;

// "auto" is no port the guard could open by itself: it is the parallel port when one was
// found, and nothing otherwise.
TEST(GuardedOutputsTest, TheGuardIsGivenThePortAsItWasOpened) {
    testing::FakeValve open;
    testing::FakeValve notOpen;
    notOpen.failing = true;
    EXPECT_EQ(GuardedPortSpecs(WithPort("auto"), open), Specs{"ppdev:/dev/parport0"});
    EXPECT_EQ(GuardedPortSpecs(WithPort("auto"), notOpen), Specs{});
    for (const char* port : {"ppdev:/dev/parport1", "io:0x378", "gpio:gpiochip0:17:active-low",
                             "trace:/tmp/t", "serial:/dev/ttyUSB0:rts", "none"}) {
        EXPECT_EQ(GuardedPortSpecs(WithPort(port), open), Specs{port}) << port;
    }
}

// A heater wired to the computer is stopped on a crash as the valve is closed.
TEST(GuardedOutputsTest, TheHeatersOutputIsGuardedBesideTheValves) {
    testing::FakeValve open;
    Options options = WithPort("trace:/tmp/valve");
    options.heater = *ParsePortSpec("gpio:gpiochip0:5");
    options.heaterText = "gpio:gpiochip0:5";
    EXPECT_EQ(GuardedPortSpecs(options, open), (Specs{"trace:/tmp/valve", "gpio:gpiochip0:5"}));
}

TEST(GuardedOutputsTest, AGuardThatDidNotStartIsAnOperatorsProblem) {
    OperatorProblems problems;
    const OutputGuard nothingToGuard({.program = "/nonexistent/otbor-guard", .portSpecs = {"none"}});
    ReportGuard(nothingToGuard, problems);
    EXPECT_FALSE(problems.Has(ProblemKind::kCrashGuard));

    const OutputGuard missing({.program = "/nonexistent/otbor-guard", .portSpecs = {"trace:/tmp/t"}});
    ReportGuard(missing, problems);
    ASSERT_TRUE(problems.Has(ProblemKind::kCrashGuard));
    EXPECT_EQ(WeightOf(ProblemKind::kCrashGuard), ProblemWeight::kAtRisk);
    ASSERT_EQ(problems.Current().size(), 1u);
    EXPECT_EQ(problems.Title().toStdString(), "Нет защиты от сбоя — ШИМ-управление отбором");
}

}  // namespace
}  // namespace otbor
