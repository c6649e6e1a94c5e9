// The flow meter's count against a fake edge source on a clock that never waits: what
// reaches the flow file, when, and what the operator is told.

#include "logger/flow_meter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "logger/run_flow_meter.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::logger {
namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

constexpr long long kStartUtc = 1766671200;

// Edges at the script's times, a clock that moves to whatever the run waits for, and the
// flow file as each write left it. The run is stopped at `end`.
class FakeFlowMeter : public GpioEdges, public LoggerClock {
public:
    FakeFlowMeter(std::vector<nanoseconds> edges, nanoseconds end, fs::path file)
        : edges_(std::move(edges)), end_(end), file_(std::move(file)) {}

    GpioEdgeCount Wait(nanoseconds timeout) override {
        NoteWrite();
        if (now_ >= end_) stop.request_stop();
        while (next_ < edges_.size() && edges_[next_] < now_) ++next_;  // lost while failing
        if (failing && failing(now_)) return {0, EIO};
        const nanoseconds until = now_ + timeout;
        if (next_ < edges_.size() && edges_[next_] <= until) {
            now_ = edges_[next_];
            int count = 0;
            while (next_ < edges_.size() && edges_[next_] == now_) ++next_, ++count;
            return {count, 0};
        }
        now_ = until;
        return {0, 0};
    }

    nanoseconds Now() override { return now_; }
    TimeOfDay LocalTimeOfDay() override { return {}; }
    long long UtcSeconds() override {
        return kStartUtc + std::chrono::duration_cast<std::chrono::seconds>(now_).count();
    }
    bool WaitUntil(nanoseconds) override {
        ADD_FAILURE() << "the flow meter's thread must not take a termination signal";
        return false;
    }
    void SleepUntil(nanoseconds deadline) override { now_ = std::max(now_, deadline); }

    // "0.5 2.00 1766671200": when the file changed, and to what.
    std::vector<std::string> writes;
    std::function<bool(nanoseconds)> failing;
    std::stop_source stop;

private:
    // Each write renames a new file over the old one, so a new inode is a new write.
    void NoteWrite() {
        struct stat status {};
        if (::stat(file_.c_str(), &status) != 0 || status.st_ino == lastInode_) return;
        lastInode_ = status.st_ino;
        const std::string text = testing::ReadFile(file_);
        char at[16];
        std::snprintf(at, sizeof at, "%.1f ", std::chrono::duration<double>(now_).count());
        writes.push_back(at + text.substr(0, text.size() - 1));
    }

    std::vector<nanoseconds> edges_;
    std::size_t next_ = 0;
    nanoseconds end_;
    fs::path file_;
    nanoseconds now_{0};
    ino_t lastInode_ = 0;
};

// 3 l/min through a meter of 60 pulses a litre: an edge every third of a second.
std::vector<nanoseconds> ThreeLitresAMinute(nanoseconds until) {
    std::vector<nanoseconds> edges;
    for (long long k = 1; nanoseconds(k * 1'000'000'000 / 3) <= until; ++k) {
        edges.push_back(nanoseconds(k * 1'000'000'000 / 3));
    }
    return edges;
}

class RunFlowMeterTest : public ::testing::Test {
protected:
    void Run(FakeFlowMeter& meter) {
        OperatorReports reports([this](const std::string& message) { messages_.push_back(message); });
        RunFlowMeter(sensor_, file_, meter, meter, reports, meter.stop.get_token());
    }

    const testing::ScratchDirectory directory_;
    const fs::path file_ = directory_ / "flow.txt";
    const FlowSensor sensor_{"gpiochip0", "17", 60};
    std::vector<std::string> messages_;
};

// The water stops at 3 s: the last second's flow shows it within a second, written
// twice a second with the wall clock's time; the first half second counts as what it is.
TEST_F(RunFlowMeterTest, WritesTheLastSecondsFlowTwiceASecond) {
    FakeFlowMeter meter(ThreeLitresAMinute(3s), 5s, file_);
    Run(meter);
    EXPECT_EQ(meter.writes, (std::vector<std::string>{
                                "0.5 2.00 1766671200", "1.0 3.00 1766671201", "1.5 3.00 1766671201",
                                "2.0 3.00 1766671202", "2.5 3.00 1766671202", "3.0 3.00 1766671203",
                                "3.5 2.00 1766671203", "4.0 0.00 1766671204", "4.5 0.00 1766671204",
                                "5.0 0.00 1766671205"}));
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// While the edges cannot be had nothing is written: otbor sees the file grow old, not a
// flow of 0. The operator is told once, and once when they come again.
TEST_F(RunFlowMeterTest, EdgesThatCannotBeHadWriteNothing) {
    FakeFlowMeter meter(ThreeLitresAMinute(6s), 5s, file_);
    meter.failing = [](nanoseconds at) { return at >= 1200ms && at < 2200ms; };
    Run(meter);
    ASSERT_GE(meter.writes.size(), 4u) << ::testing::PrintToString(meter.writes);
    EXPECT_EQ(meter.writes[1], "1.0 3.00 1766671201");
    EXPECT_EQ(meter.writes[2].substr(0, 4), "3.0 ") << "nothing from 1.5 to 2.5 s: " << ::testing::PrintToString(meter.writes);
    EXPECT_EQ(meter.writes.back(), "5.0 3.00 1766671205") << "a whole second since it came again";
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "otbor-logger: датчик расхода воды (линию «17» GPIO-чипа gpiochip0): импульсы "
                             "не читаются (ошибка ввода-вывода); расход не пишется, и otbor видит, что он "
                             "устарел",
                             "otbor-logger: датчик расхода воды (линию «17» GPIO-чипа gpiochip0): импульсы "
                             "снова читаются"}));
}

TEST_F(RunFlowMeterTest, AFlowFileThatCannotBeWrittenIsToldOnce) {
    fs::create_directory(file_.string() + ".tmp");  // where the new file would be written
    FakeFlowMeter meter(ThreeLitresAMinute(2s), 2s, file_);
    Run(meter);
    EXPECT_TRUE(meter.writes.empty());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("otbor-logger: файл расхода воды " + file_.string() + " не записывается (", 0), 0u)
        << messages_[0];
}

TEST(FlowMeterTest, CountsTheLastSecondsEdges) {
    FlowMeter meter(450, 10s);
    EXPECT_EQ(meter.LitresPerMinute(10s), 0) << "nothing has passed yet";
    meter.Count(3, 10250ms);
    EXPECT_DOUBLE_EQ(meter.LitresPerMinute(10500ms), 3.0 / 450 / 0.5 * 60) << "half a second counted";
    meter.Count(4, 11s);
    EXPECT_DOUBLE_EQ(meter.LitresPerMinute(11s), 7.0 / 450 * 60);
    EXPECT_DOUBLE_EQ(meter.LitresPerMinute(11250ms), 4.0 / 450 * 60) << "the first edges are a second old";
    meter.Restart(11500ms);
    EXPECT_EQ(meter.LitresPerMinute(12s), 0) << "nothing since the restart";
}

}  // namespace
}  // namespace otbor::logger
