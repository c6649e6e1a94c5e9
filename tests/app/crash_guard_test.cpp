#include "app/crash_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/durable_directory.h"
#include "tests/app/port_options.h"
#include "tests/support/fake_devices.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Specs = std::vector<std::string>;
using testing::ReadFile;
using testing::WaitFor;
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

// A stand-in for otbor-guard in `dir`: it notes its pid in "pids", answers that it
// watches, and keeps every byte it hears in "heard".
fs::path StandInGuard(const fs::path& dir) {
    const fs::path program = dir / "stand-in-guard";
    testing::WriteFile(program, "#!/bin/sh\necho $$ >> '" + (dir / "pids").string() +
                                    "'\nprintf w >&0\nexec cat >> '" + (dir / "heard").string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// A program's heartbeat beside a stand-in guard in a folder of its own.
class GuardHeartbeatTest : public ::testing::Test {
protected:
    // The stand-in, once it watches.
    std::unique_ptr<OutputGuard> StartGuard() {
        auto guard = std::make_unique<OutputGuard>(OutputGuard::Task{
            .program = StandInGuard(dir_.Path()), .portSpecs = {"trace:" + (dir_ / "trace").string()},
            .origin = {}, .dataDirectory = dir_.Path(), .silenceLimit = 6000ms});
        EXPECT_EQ(guard->CurrentState(), OutputGuard::State::kWatching) << guard->Problem();
        return guard;
    }

    std::string Heard() const { return ReadFile(dir_ / "heard"); }

    const testing::ScratchDirectory dir_;
    OperatorProblems problems_;
};

std::string DetailOf(const OperatorProblems& problems, ProblemKind kind) {
    for (const auto& [shown, problem] : problems.CurrentWithKinds()) {
        if (shown == kind) return problem.detail.toStdString();
    }
    return {};
}

// The guard hears of every period, and of every write that waits for the disk in
// between, but of none before the first period (the start is not judged) or after the
// rest; the orderly end dismisses it.
TEST_F(GuardHeartbeatTest, TheGuardHearsOfThePeriodsAndTheDiskWaitsUntilTheRest) {
    {
        const std::unique_ptr<OutputGuard> guard = StartGuard();
        GuardHeartbeat heartbeat(*guard, problems_);
        DurableDirectory files(dir_.Path());
        files.Replace("before", "x");
        heartbeat.AtPeriod();
        files.Replace("during", "x");
        heartbeat.AtPeriod();
        heartbeat.AtRest();
        files.Replace("after", "x");
    }
    EXPECT_TRUE(WaitFor([&] { return Heard() == "adaarq"; }, 10s)) << Heard();
    EXPECT_FALSE(problems_.Has(ProblemKind::kCrashGuard));
}

// Killed while the program runs, the guard is replaced at the next period; the operator
// is told until the new one watches, and it is the one that hears the periods then.
TEST_F(GuardHeartbeatTest, AGuardThatEndedIsReplacedAndTheOperatorToldMeanwhile) {
    const std::unique_ptr<OutputGuard> guard = StartGuard();
    GuardHeartbeat heartbeat(*guard, problems_);
    const auto pids = [&] { return testing::Split(ReadFile(dir_ / "pids"), "\n"); };
    ASSERT_EQ(pids().size(), 1u);
    kill(std::stoi(pids()[0]), SIGKILL);

    ASSERT_TRUE(WaitFor([&] {
        heartbeat.AtPeriod();
        return problems_.Has(ProblemKind::kCrashGuard);
    }, 10s));
    EXPECT_NE(DetailOf(problems_, ProblemKind::kCrashGuard).find("убита сигналом 9"), std::string::npos)
        << DetailOf(problems_, ProblemKind::kCrashGuard);
    ASSERT_TRUE(WaitFor([&] {
        heartbeat.AtPeriod();
        return !problems_.Has(ProblemKind::kCrashGuard);
    }, 10s));
    EXPECT_EQ(guard->CurrentState(), OutputGuard::State::kWatching);
    EXPECT_EQ(pids().size(), 2u);
    const std::string heardBefore = Heard();
    heartbeat.AtPeriod();
    EXPECT_TRUE(WaitFor([&] { return Heard().size() > heardBefore.size(); }, 10s));
}

// Until the operator has said so, the stop is the first thing the strip shows of the
// start after it.
TEST(HangAtLastRunTest, AStopOfTheLastRunStaysUntilTheOperatorHasReadIt) {
    OperatorProblems problems;
    ShowHangAtLastRun({"2025-05-12 14:03:27", 6, false}, problems);
    ASSERT_TRUE(problems.Has(ProblemKind::kHungStopped));
    EXPECT_EQ(WeightOf(ProblemKind::kHungStopped), ProblemWeight::kAtRisk);
    EXPECT_EQ(problems.Title().toStdString(), "Программа зависала — ШИМ-управление отбором");
    const auto shown = problems.Current();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].detail.toStdString().find("2025-05-12 14:03:27"), std::string::npos);
    ASSERT_TRUE(shown[0].action.has_value());
    EXPECT_EQ(shown[0].action->text.toStdString(), "Понятно");
    shown[0].action->run();
    EXPECT_FALSE(problems.Has(ProblemKind::kHungStopped));
}

TEST(HangAtLastRunTest, TheEventSaysHowTheProgramHungAndWhen) {
    struct Case {
        HangRecord record;
        const char* text;
    };
    const Case cases[] = {
        {{"2025-05-12 14:03:27", 6, false},
         "программа otbor зависла (без признаков жизни 6 с) и была остановлена защитой otbor-guard "
         "2025-05-12 14:03:27: клапан закрыт, нагрев выключен"},
        {{"2025-05-12 14:03:27", 30, true},
         "программа otbor зависла (запись на диск не кончилась за 30 с) и была остановлена защитой "
         "otbor-guard 2025-05-12 14:03:27: клапан закрыт, нагрев выключен"},
        {{"", 0, false},
         "программа otbor зависла (без признаков жизни 0 с) и была остановлена защитой otbor-guard "
         "(время не записано): клапан закрыт, нагрев выключен"},
    };
    for (const Case& c : cases) EXPECT_EQ(HangEventText(c.record), c.text);
}

}  // namespace
}  // namespace otbor
