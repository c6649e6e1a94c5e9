// Runs the built program the ways an operator meets its refusals and its start without
// a desktop: a second start in the same directory, a stale display, a port that does
// not open, too few descriptors allowed, no session bus.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "common/descriptor_limit.h"
#include "common/directory_lock.h"
#include "controller/control_state.h"
#include "storage/state_file.h"
#include "tests/support/private_session_bus.h"
#include "tests/app/program_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::OffscreenEnvironment;
using testing::ProgramRun;
using testing::ReadFile;
using testing::WaitFor;

QStringList Arguments(const fs::path& dir, const std::string& port = "none") {
    return {"--sensor-file", QString::fromStdString((dir / "temp.txt").string()), "--port",
            QString::fromStdString(port)};
}

bool HoldsTheDirectory(const fs::path& dir, ProgramRun& program) {
    return WaitFor([&] { return DirectoryLockHolder(dir) == program.Pid(); }, 20s);
}

class StartRefusalsTest : public ::testing::Test {
protected:
    const testing::ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
};

// The state is the test's own, so the first program restores it and saves nothing
// before its first cycle boundary, which the longest cycle puts nearly a minute away:
// until then the files change only if the second program changes them. The second
// has a trace of its own, since the first writes the closed level into its trace every
// period: the second's must never be opened.
TEST_F(StartRefusalsTest, ASecondProgramInTheSameDirectoryIsRefusedAndTouchesNothing) {
    ControlState saved;
    ASSERT_TRUE(MoveSpinner(saved, 0, kSpinners[0].high));
    ASSERT_FALSE(SaveAndLog(saved, dir_));
    // The first sets aside, at its start, what the sensor file holds, and says so in the
    // log: once it has, the first program's start is done.
    const std::string reading = "12:00:00     70.000    78.000    20.000\r\n";
    testing::WriteFile(dir_ / "temp.txt", reading);
    ProgramRun first(dir_, Arguments(dir_, "trace:" + (dir_ / "first-trace.txt").string()),
                     OffscreenEnvironment(dir_));
    ASSERT_TRUE(HoldsTheDirectory(dir_, first)) << first.Stderr();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir_ / "mylog.log").find(" old-readings ") != std::string::npos; },
                        20s))
        << first.Stderr();
    const std::string state = ReadFile(dir_ / "mytunes.log");
    const std::string log = ReadFile(dir_ / "mylog.log");
    testing::WriteFile(dir_ / "temp.txt", reading);

    const fs::path secondTrace = dir_ / "second-trace.txt";
    ProgramRun second(dir_, Arguments(dir_, "trace:" + secondTrace.string()), OffscreenEnvironment(dir_));
    ASSERT_TRUE(second.Ends(20s));
    EXPECT_EQ(second.Status(), 1);
    EXPECT_EQ(second.Stderr(), "otbor: в каталоге " + dir_.string() +
                                   " уже работает otbor (процесс " + std::to_string(first.Pid()) +
                                   "); второй не запускается, чтобы два не управляли одним "
                                   "клапаном\n");
    EXPECT_EQ(ReadFile(dir_ / "mytunes.log"), state);
    EXPECT_EQ(ReadFile(dir_ / "mylog.log"), log);
    EXPECT_FALSE(fs::exists(secondTrace)) << "the second program opened its port";
    EXPECT_TRUE(fs::exists(dir_ / "temp.txt"));
    EXPECT_EQ(first.Process().state(), QProcess::Running);
}

TEST_F(StartRefusalsTest, AKilledProgramDoesNotBlockTheNextStart) {
    {
        ProgramRun killed(dir_, Arguments(dir_), OffscreenEnvironment(dir_));
        ASSERT_TRUE(HoldsTheDirectory(dir_, killed));
        killed.Process().kill();  // SIGKILL: nothing of the program runs any more
        ASSERT_TRUE(killed.Ends(10s));
    }
    fs::remove(dir_ / "mytunes.log");  // so that the next start's first save shows it ran

    ProgramRun next(dir_, Arguments(dir_), OffscreenEnvironment(dir_));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "mytunes.log"); }, 20s)) << next.Stderr();
    EXPECT_EQ(DirectoryLockHolder(dir_), next.Pid());
    next.Process().terminate();
    ASSERT_TRUE(next.Ends(20s));
    EXPECT_EQ(next.Status(), 0) << next.Stderr();
}

// The lock needs no write access: such a directory runs, and its saves are reported.
TEST_F(StartRefusalsTest, ADirectoryThatCannotBeWrittenStillStarts) {
    const fs::path readOnly = dir_ / "read-only";
    fs::create_directory(readOnly);
    chmod(dir_.c_str(), 0755);
    chmod(readOnly.c_str(), 0555);
    // Root writes everywhere, so the program runs as nobody then, from a copy beside the
    // test's files: the build may lie where nobody may not go (a folder under /root).
    std::function<void()> asNobody;
    fs::path binary = OTBOR_BINARY;
    if (geteuid() == 0) {
        asNobody = [] {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        };
        binary = dir_ / "otbor";
        fs::copy_file(OTBOR_BINARY, binary);
    }
    ProgramRun program(readOnly, Arguments(readOnly), OffscreenEnvironment(dir_), asNobody,
                       binary);
    ASSERT_TRUE(HoldsTheDirectory(readOnly, program)) << program.Stderr();
    EXPECT_EQ(program.Process().state(), QProcess::Running);
    EXPECT_FALSE(fs::exists(readOnly / "mytunes.log"));
}

TEST_F(StartRefusalsTest, AnUnreachableDisplayEndsWithARussianLine) {
    int unused = 90;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(unused))) ++unused;
    const std::string staleDisplay = ":" + std::to_string(unused);
    const std::string goneSocket = (dir_ / "wayland-gone").string();
    const struct {
        const char* meets;
        std::vector<std::pair<QString, QString>> set;
        std::string named;
    } cases[] = {
        {"a stale X display", {{"DISPLAY", QString::fromStdString(staleDisplay)}},
         "DISPLAY=" + staleDisplay},
        {"a Wayland socket that is gone",
         {{"WAYLAND_DISPLAY", QString::fromStdString(goneSocket)},
          {"XDG_SESSION_TYPE", "wayland"}},
         "WAYLAND_DISPLAY=" + goneSocket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meets);
        QProcessEnvironment environment = OffscreenEnvironment(dir_);
        for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
            environment.remove(variable);
        }
        for (const auto& [variable, value] : c.set) environment.insert(variable, value);
        ProgramRun program(dir_, Arguments(dir_), environment);
        ASSERT_TRUE(program.Ends(30s));
        EXPECT_EQ(program.Status(), 1);
        EXPECT_EQ(program.Stderr(), "otbor: дисплей недоступен (" + c.named +
                                        "): окну негде открыться. Запустите программу в "
                                        "графическом сеансе, когда рабочий стол уже загружен\n");
        EXPECT_FALSE(fs::exists(dir_ / "mytunes.log"));
    }
}

TEST_F(StartRefusalsTest, ANamedPortThatCannotBeOpenedEndsBeforeAnyFileIsTouched) {
    for (const std::string& port : {"ppdev:" + (dir_ / "no-such-port").string(),
                                   "trace:" + (dir_ / "no-such-dir" / "trace.txt").string()}) {
        SCOPED_TRACE(port);
        ProgramRun program(dir_, Arguments(dir_, port), OffscreenEnvironment(dir_));
        ASSERT_TRUE(program.Ends(20s));
        EXPECT_EQ(program.Status(), 1);
        const std::string said = program.Stderr();
        EXPECT_TRUE(said.starts_with("otbor: выход на клапан " + port + " не открыт: ")) << said;
        EXPECT_NE(said.find("нет такого файла"), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(dir_ / "mytunes.log"));
        EXPECT_FALSE(fs::exists(dir_ / "mylog.log"));
    }
}

// Refused as a mistake on the command line: the data directory is not even created.
TEST_F(StartRefusalsTest, ASerialValveOpenedByALowLineIsRefusedBeforeAnythingIsOpened) {
    const fs::path data = dir_ / "data";
    QStringList arguments = Arguments(dir_, "serial:/dev/ttyS0:active-low");
    arguments << "--dir" << QString::fromStdString(data.string());
    ProgramRun program(dir_, arguments, OffscreenEnvironment(dir_));
    ASSERT_TRUE(program.Ends(20s));
    EXPECT_EQ(program.Status(), 2);
    const std::string said = program.Stderr();
    EXPECT_TRUE(said.starts_with("otbor: «serial:/dev/ttyS0:active-low» не принимается: ")) << said;
    EXPECT_TRUE(said.ends_with("запускайте без :active-low\n")) << said;
    EXPECT_FALSE(fs::exists(data));
}

// A heater output that cannot be had ends the program as a valve's does, naming the
// device; one on a parallel port is refused as a mistake before anything is opened.
TEST_F(StartRefusalsTest, AHeaterOutputThatCannotBeOpenedOrMustNotBeUsedEndsTheProgram) {
    const std::string missing = "serial:" + (dir_ / "ttyUSB9").string();
    const struct {
        std::string heater;
        int status;
        std::string says;
    } cases[] = {
        {missing, 1,
         "otbor: выход разрешения нагрева " + missing + " не открыт: не удалось открыть "
         "последовательный порт " + (dir_ / "ttyUSB9").string() + ": нет такого файла"},
        {"ppdev:/dev/parport0", 2, "otbor: «ppdev:/dev/parport0» не годится для --heater: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heater);
        QStringList arguments = Arguments(dir_);
        arguments << "--heater" << QString::fromStdString(c.heater);
        ProgramRun program(dir_, arguments, OffscreenEnvironment(dir_));
        ASSERT_TRUE(program.Ends(20s));
        EXPECT_EQ(program.Status(), c.status);
        EXPECT_TRUE(program.Stderr().starts_with(c.says)) << program.Stderr();
        EXPECT_FALSE(fs::exists(dir_ / "mylog.log"));
    }
}

// Short of descriptors, the program could neither save nor take a termination signal:
// it is refused before its port is opened, unless it may raise its own limit.
TEST_F(StartRefusalsTest, TooFewDescriptorsAllowedAreRefusedBeforeThePortIsOpened) {
    const rlim_t needed = kOtborDescriptors;
    const struct {
        const char* allowed;
        rlimit limit;
        bool runs;
    } cases[] = {
        {"one fewer than needed", {needed - 1, needed - 1}, false},
        {"8, which may be raised", {8, needed}, true},
        {"as many as needed", {needed, needed}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.allowed);
        fs::remove_all(dir_ / "data");
        const fs::path trace = dir_ / "trace.txt";
        fs::remove(trace);
        QStringList arguments = Arguments(dir_, "trace:" + trace.string());
        arguments << "--dir" << QString::fromStdString((dir_ / "data").string());
        const rlimit limit = c.limit;
        ProgramRun program(dir_, arguments, OffscreenEnvironment(dir_), [limit] { setrlimit(RLIMIT_NOFILE, &limit); });
        if (c.runs) {
            EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_ / "data" / "mytunes.log"); }, 20s)) << program.Stderr();
            program.Process().terminate();
            ASSERT_TRUE(program.Ends(20s));
            EXPECT_EQ(program.Status(), 0) << program.Stderr();
            EXPECT_TRUE(ReadFile(trace).ends_with(" 0\n")) << ReadFile(trace);
            continue;
        }
        ASSERT_TRUE(program.Ends(20s));
        EXPECT_EQ(program.Status(), 1);
        const std::string allowed = std::to_string(needed - 1);
        EXPECT_EQ(program.Stderr(), "otbor: можно открыть не больше " + allowed + " файлов сразу (ulimit -n " +
                                        allowed + "), а программе нужно не меньше " + std::to_string(needed) +
                                        ": она не запущена. Увеличьте предел (ulimit -n " + std::to_string(needed) +
                                        "; у службы systemd — LimitNOFILE=" + std::to_string(needed) +
                                        ") и запустите её снова\n");
        EXPECT_FALSE(fs::exists(trace)) << "the port was opened";
        EXPECT_FALSE(fs::exists(dir_ / "data"));
    }
}

TEST_F(StartRefusalsTest, WithoutASessionBusTheProgramRunsAndTellsStderr) {
    ProgramRun program(dir_, Arguments(dir_), OffscreenEnvironment(dir_));  // no bus there
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "mytunes.log"); }, 20s));
    program.Process().terminate();
    ASSERT_TRUE(program.Ends(20s));
    EXPECT_EQ(program.Status(), 0);
    EXPECT_NE(program.Stderr().find("otbor: вывод на порт отключён, клапан не управляется\n"),
              std::string::npos)
        << program.Stderr();
}

TEST_F(StartRefusalsTest, TheProgramsProblemsReachTheDesktop) {
    if (!testing::PrivateSessionBus::Installed()) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is missing";
    const testing::PrivateSessionBus bus(dir_);
    ASSERT_EQ(bus.Problem(), "");
    QProcessEnvironment environment = OffscreenEnvironment(dir_);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    ProgramRun program(dir_, Arguments(dir_), environment);
    EXPECT_TRUE(WaitFor(
        [&] { return bus.CallLog().find(R"("Клапан отключён")") != std::string::npos; }, 20s))
        << bus.CallLog() << program.Stderr();
    program.Process().terminate();
    ASSERT_TRUE(program.Ends(20s));
    EXPECT_EQ(program.Status(), 0);
}

}  // namespace
}  // namespace otbor
