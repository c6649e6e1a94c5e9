// Runs the built otbor-logger as systemd or an operator would, against a sysfs-shaped
// tree: a short real run, a polite SIGTERM in the middle of a reading, --list, and the
// refusals at start.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "common/descriptor_limit.h"
#include "controller/timed_value_file.h"
#include "tests/logger/w1_tree.h"
#include "tests/support/closed_descriptors.h"
#include "tests/support/file_contents.h"
#include "tests/support/full_pipe.h"
#include "tests/support/simulated_gpio_chip.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using otbor::testing::ReadFile;
using otbor::testing::W1SlaveText;
using otbor::testing::W1Tree;
using otbor::testing::WaitFor;

constexpr char kDephlegmator[] = "28-00000a000001";
constexpr char kPacking[] = "28-00000a000002";

// The logger started with `arguments`, its stdout and stderr going to files in `folder`;
// killed if still running when the object goes away. `inChild` runs in the new process
// just before the logger.
class Logger {
public:
    Logger(const std::vector<std::string>& arguments, const fs::path& folder,
           const std::function<void()>& inChild = {})
        : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv{const_cast<char*>("otbor-logger")};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            if (!freopen(out_.c_str(), "w", stdout) || !freopen(err_.c_str(), "w", stderr)) _exit(126);
            if (inChild) inChild();
            execv(OTBOR_LOGGER_BINARY, argv.data());
            _exit(127);
        }
    }
    ~Logger() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Running() {
        if (status_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
        status_ = status;
        return false;
    }

    // The exit status, once it has ended by itself within `limit`; -1 otherwise.
    int ExitStatus(std::chrono::seconds limit) {
        if (!WaitFor([&] { return !Running(); }, limit)) return -1;
        return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
    }

    void Signal(int signal) const { kill(pid_, signal); }
    pid_t Pid() const { return pid_; }
    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

std::vector<std::string> Lines(const std::string& text) { return otbor::testing::Split(text, "\r\n"); }

struct LoggerBinaryTest : ::testing::Test {
    LoggerBinaryTest() {
        tree.SetSensor(kDephlegmator, 76500);
        tree.SetSensor(kPacking, 78125);
    }
    std::vector<std::string> Arguments(const char* interval) const {
        return {"--dephlegmator", kDephlegmator, "--packing", kPacking, "--w1-dir", tree.Devices().string(),
                "--sensor-file", sensorFile.string(), "--interval", interval};
    }

    W1Tree tree;
    fs::path sensorFile = tree.Scratch() / "111111/temp.txt";
};

TEST_F(LoggerBinaryTest, WritesWholeLinesAtAShortIntervalAndEndsOnSigterm) {
    Logger logger(Arguments("0.2"), tree.Scratch().Path());
    const bool fiveLines = WaitFor([&] { return Lines(ReadFile(sensorFile)).size() >= 5; }, 30s);
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.ExitStatus(10s), 0);
    ASSERT_TRUE(fiveLines) << logger.Err();

    const std::string text = ReadFile(sensorFile);
    EXPECT_TRUE(text.ends_with("\r\n")) << "no half line";
    const std::regex line(R"( \d\d:\d\d:\d\d   76\.500    78\.125 {10})");
    for (const std::string& written : Lines(text)) EXPECT_TRUE(std::regex_match(written, line)) << written;
    EXPECT_EQ(logger.Err(), "otbor-logger: дефлегматор 28-00000a000001, насадка 28-00000a000002; строка каждые "
                            "0.2 с в " + sensorFile.string() + "\n");
}

// The packing's w1_slave is a pipe, so its read blocks until the test answers, as a
// real sensor's conversion blocks for up to 750 ms: the signal arrives mid-line.
TEST_F(LoggerBinaryTest, ASignalDuringAReadingEndsTheLoggerAfterThatLine) {
    const fs::path packingSlave = tree.Scratch() / "devices/w1_bus_master1" / kPacking / "w1_slave";
    fs::remove(packingSlave);
    ASSERT_EQ(mkfifo(packingSlave.c_str(), 0600), 0);

    Logger logger(Arguments("2"), tree.Scratch().Path());
    ASSERT_TRUE(WaitFor([&] { return !logger.Err().empty(); }, 10s)) << "never started";
    std::this_thread::sleep_for(200ms);
    logger.Signal(SIGTERM);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(logger.Running()) << "a reading in progress is finished first";
    EXPECT_EQ(ReadFile(sensorFile), "");

    const int pipe = open(packingSlave.c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    const std::string answer = W1SlaveText(78250);
    ASSERT_EQ(write(pipe, answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
    close(pipe);

    EXPECT_EQ(logger.ExitStatus(10s), 0);
    const std::vector<std::string> lines = Lines(ReadFile(sensorFile));
    ASSERT_EQ(lines.size(), 1u) << ReadFile(sensorFile);
    EXPECT_TRUE(lines[0].ends_with("   76.500    78.250          ")) << lines[0];
}

// A line that the system cuts short (here by the file-size limit, as a full disk would)
// is taken back whole, so the controller never reads half a line; the logger says why
// and goes on. With no room at all the write fails outright, and the logger lives on.
TEST_F(LoggerBinaryTest, AWriteCutShortLeavesTheSensorFileAsItWas) {
    std::string earlier;
    for (int i = 0; i < 100; ++i) earlier += " 11:59:59   76.500    78.125          \r\n";
    const std::string told = "otbor-logger: файл датчиков " + sensorFile.string() +
                             " не записывается (файл слишком велик), показания теряются\n";
    fs::create_directories(sensorFile.parent_path());
    for (const rlim_t room : {rlim_t{10}, rlim_t{0}}) {
        otbor::testing::WriteFile(sensorFile, earlier);
        const rlimit limit{earlier.size() + room, earlier.size() + room};
        Logger logger(Arguments("0.1"), tree.Scratch().Path(), [limit] { setrlimit(RLIMIT_FSIZE, &limit); });
        EXPECT_TRUE(WaitFor([&] { return logger.Err().find(told) != std::string::npos; }, 10s))
            << "room " << room << ": " << logger.Err();
        std::this_thread::sleep_for(300ms);  // more lines tried
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.ExitStatus(10s), 0) << "room " << room;
        EXPECT_EQ(ReadFile(sensorFile), earlier) << "room " << room;
    }
}

// A pipe in the sensor file's place, at the start or later (where the controller took
// the file), is never written into: a reader that never reads would hold the logger in
// its write for good. It is refused and said, as any file that cannot be written is.
TEST_F(LoggerBinaryTest, APipeInPlaceOfTheSensorFileIsRefusedAndSaid) {
    fs::create_directories(sensorFile.parent_path());
    const std::string refused = "файл датчиков " + sensorFile.string() +
                                " не записывается: это канал (FIFO), а не обычный файл";
    {
        otbor::testing::FullPipe pipe(sensorFile);
        Logger atStart(Arguments("0.1"), tree.Scratch().Path());
        EXPECT_EQ(atStart.ExitStatus(10s), 1);
        EXPECT_EQ(atStart.Err(), "otbor-logger: " + refused + "\n");
        EXPECT_FALSE(pipe.WrittenInto());
    }
    fs::remove(sensorFile);

    Logger logger(Arguments("0.1"), tree.Scratch().Path());
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(sensorFile).empty(); }, 10s)) << logger.Err();
    fs::remove(sensorFile);
    otbor::testing::FullPipe pipe(sensorFile);
    const std::string told = "otbor-logger: файл датчиков " + sensorFile.string() +
                             " не записывается (это канал (FIFO), а не обычный файл), показания теряются\n";
    EXPECT_TRUE(WaitFor([&] { return logger.Err().find(told) != std::string::npos; }, 10s)) << logger.Err();
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.ExitStatus(10s), 0);
    EXPECT_FALSE(pipe.WrittenInto());
}

// The flow meter through the built logger on a simulated chip's line: a burst of edges
// shows in flow.txt as a flow within a second, and as none once it is a second old.
TEST_F(LoggerBinaryTest, CountsTheFlowMetersEdgesOnAGpioLine) {
    const otbor::testing::SimulatedGpioChip chip(8);
    if (const auto missing = otbor::testing::GpioSimMissing(chip)) GTEST_SKIP() << *missing;
    std::vector<std::string> arguments = Arguments("2");
    arguments.insert(arguments.end(), {"--flow", chip.Name() + ":3", "--pulses-per-litre", "60"});
    Logger logger(arguments, tree.Scratch().Path());
    const fs::path flowFile = sensorFile.parent_path() / "flow.txt";
    const auto flow = [&] { return otbor::ReadTimedValueFile(flowFile).reading.value; };
    ASSERT_TRUE(WaitFor([&] { return fs::exists(flowFile); }, 10s)) << logger.Err();
    for (int pulse = 0; pulse < 10; ++pulse) {  // fewer than the kernel queues
        chip.Pull(3, true);
        chip.Pull(3, false);
    }
    // 10 pulses of a 60-a-litre meter within a second: 10 l/min, or more while the
    // logger has counted for less than a second.
    EXPECT_TRUE(WaitFor([&] { return flow() >= 10; }, 5s)) << ReadFile(flowFile);
    EXPECT_TRUE(WaitFor([&] { return flow() == 0; }, 5s)) << ReadFile(flowFile);
    logger.Signal(SIGTERM);
    EXPECT_EQ(logger.ExitStatus(10s), 0) << "the flow meter's thread ends with the logger";
}

// Started with standard descriptors closed, the files the logger opens must not take
// their numbers: its stderr would write into the sensor file the controller reads.
TEST_F(LoggerBinaryTest, WithStandardDescriptorsClosedTheSensorFileHoldsOnlyLines) {
    const std::regex line(R"( \d\d:\d\d:\d\d   76\.500    78\.125 {10})");
    for (const otbor::testing::ClosedDescriptors& closed : otbor::testing::kClosedDescriptors) {
        SCOPED_TRACE(closed.name);
        fs::remove(sensorFile);
        Logger logger(Arguments("0.1"), tree.Scratch().Path(),
                      [&] { otbor::testing::CloseDescriptors(closed.descriptors); });
        const bool threeLines = WaitFor([&] { return Lines(ReadFile(sensorFile)).size() >= 3; }, 30s);
        for (const int descriptor : closed.descriptors) {
            EXPECT_EQ(otbor::testing::DescriptorTarget(logger.Pid(), descriptor), "/dev/null") << descriptor;
        }
        logger.Signal(SIGTERM);
        EXPECT_EQ(logger.ExitStatus(10s), 0);
        ASSERT_TRUE(threeLines) << ReadFile(sensorFile);
        const std::string text = ReadFile(sensorFile);
        EXPECT_TRUE(text.ends_with("\r\n")) << text;
        for (const std::string& written : Lines(text)) EXPECT_TRUE(std::regex_match(written, line)) << written;
    }
}

TEST_F(LoggerBinaryTest, TooFewDescriptorsAllowedAreRefusedBeforeAnythingIsWritten) {
    const rlim_t needed = otbor::kLoggerDescriptors;
    const rlimit limit{needed - 1, needed - 1};
    Logger logger(Arguments("0.1"), tree.Scratch().Path(), [limit] { setrlimit(RLIMIT_NOFILE, &limit); });
    EXPECT_EQ(logger.ExitStatus(10s), 1);
    EXPECT_TRUE(logger.Err().starts_with("otbor-logger: можно открыть не больше " + std::to_string(needed - 1) +
                                         " файлов сразу"))
        << logger.Err();
    EXPECT_FALSE(fs::exists(sensorFile));
}

TEST_F(LoggerBinaryTest, ListsTheSensorsWithTheirReadings) {
    Logger logger({"--list", "--w1-dir", tree.Devices().string()}, tree.Scratch().Path());
    EXPECT_EQ(logger.ExitStatus(10s), 0);
    EXPECT_EQ(logger.Out(), "28-00000a000001  76.500 °C\n28-00000a000002  78.125 °C\n");
}

TEST_F(LoggerBinaryTest, RefusesToStartWithOneLineAndStatusOne) {
    std::vector<std::string> unknown = Arguments("2");
    unknown[3] = "28-00000a000009";
    Logger unknownProbe(unknown, tree.Scratch().Path());
    EXPECT_EQ(unknownProbe.ExitStatus(10s), 1);
    EXPECT_EQ(unknownProbe.Err(), "otbor-logger: нет датчика 28-00000a000009 (насадка) в " + tree.Devices().string() +
                                      "; там есть: 28-00000a000001, 28-00000a000002\n");
    EXPECT_FALSE(fs::exists(sensorFile));

    const fs::path nowhere = tree.Scratch() / "no-w1";
    Logger noDirectory({"--list", "--w1-dir", nowhere.string()}, tree.Scratch().Path());
    EXPECT_EQ(noDirectory.ExitStatus(10s), 1);
    EXPECT_EQ(noDirectory.Err(), "otbor-logger: не открывается каталог 1-wire " + nowhere.string() +
                                     " (нет такого файла или устройства); загружены ли модули w1_therm и w1-gpio "
                                     "или ds2490?\n");

    std::vector<std::string> noFlowChip = Arguments("2");
    noFlowChip.insert(noFlowChip.end(), {"--flow", "otbor-no-such-chip:17", "--pulses-per-litre", "450"});
    Logger flowRefused(noFlowChip, tree.Scratch().Path());
    EXPECT_EQ(flowRefused.ExitStatus(10s), 1);
    EXPECT_EQ(flowRefused.Err().rfind("otbor-logger: датчик расхода воды: нет GPIO-чипа «otbor-no-such-chip» (", 0), 0u)
        << flowRefused.Err();
    EXPECT_FALSE(fs::exists(sensorFile));

    Logger badOption({"--bogus"}, tree.Scratch().Path());
    EXPECT_EQ(badOption.ExitStatus(10s), 2);
    EXPECT_EQ(badOption.Err(), "otbor-logger: неизвестный параметр «--bogus»\nСправка: otbor-logger --help\n");
}

}  // namespace
