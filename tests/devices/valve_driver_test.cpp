#include "devices/valve_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace otbor {
namespace {

using namespace std::chrono_literals;
using Clock = ValveDriver::Clock;

// An output that notes each write with its moment and the thread that made it; its
// line reads back as `lineChange` says.
class WatchedValve : public ValveOutput {
public:
    struct Made {
        int value;
        Clock::time_point at;
        pid_t thread;
    };

    bool Write(std::uint8_t value) override {
        const std::lock_guard lock(mutex_);
        writes_.push_back({value, Clock::now(), gettid()});
        return true;
    }
    bool IsOpen() const override { return true; }
    std::string Problem() const override { return ""; }
    std::string LineChange() override {
        const std::lock_guard lock(mutex_);
        ++readBacks_;
        return lineChange_;
    }

    std::vector<Made> Writes() const {
        const std::lock_guard lock(mutex_);
        return writes_;
    }
    std::vector<int> Values() const {
        std::vector<int> values;
        for (const Made& write : Writes()) values.push_back(write.value);
        return values;
    }
    void SetLineChange(std::string text) {
        const std::lock_guard lock(mutex_);
        lineChange_ = std::move(text);
    }
    int ReadBacks() const {
        const std::lock_guard lock(mutex_);
        return readBacks_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Made> writes_;
    std::string lineChange_;
    int readBacks_ = 0;
};

bool WaitForValues(const WatchedValve& valve, std::size_t count) {
    for (int waited = 0; waited < 5000 && valve.Writes().size() < count; ++waited) {
        std::this_thread::sleep_for(1ms);
    }
    return valve.Writes().size() >= count;
}

TEST(ValveDriverTest, PulsesAreWrittenOnTheTimingThreadAndNeverShorterThanGiven) {
    WatchedValve valve;
    ValveDriver driver(valve);
    const Clock::time_point first = Clock::now() + 20ms;
    for (int i = 0; i < 3; ++i) driver.Pulse(first + i * 60ms, 30ms);
    driver.WaitUntilIdle();

    const auto writes = valve.Writes();
    ASSERT_EQ(valve.Values(), (std::vector<int>{1, 0, 1, 0, 1, 0}));
    for (std::size_t i = 0; i < writes.size(); i += 2) {
        EXPECT_GE(writes[i].at, first + static_cast<int>(i / 2) * 60ms) << "opened early";
        EXPECT_GE(writes[i + 1].at - writes[i].at, 30ms) << "pulse " << i / 2;
    }
    for (const auto& write : writes) EXPECT_EQ(write.thread, driver.ThreadId());
    EXPECT_NE(driver.ThreadId(), gettid());
}

// The close at exit or at sleep: at once, whatever was to come, and last.
TEST(ValveDriverTest, ACloseCutsThePulseOnAndTakesBackThoseToCome) {
    WatchedValve valve;
    ValveDriver driver(valve);
    driver.Pulse(Clock::now(), 10s);
    driver.Pulse(Clock::now() + 20s, 10s);
    ASSERT_TRUE(WaitForValues(valve, 1));
    std::this_thread::sleep_for(50ms);

    const Clock::time_point asked = Clock::now();
    const auto cut = driver.Close();
    ASSERT_TRUE(cut.has_value());
    EXPECT_GE(*cut, 50ms);
    EXPECT_LT(*cut, 5s);
    EXPECT_LT(Clock::now() - asked, 5s);
    EXPECT_EQ(valve.Values(), (std::vector<int>{1, 0})) << "the close returns once it is written";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(valve.Values(), (std::vector<int>{1, 0}));

    EXPECT_FALSE(driver.Close().has_value()) << "a close with no pulse on cuts nothing";
    EXPECT_EQ(valve.Values(), (std::vector<int>{1, 0, 0}));
}

// A port whose every write takes 100 ms, as a slow USB adapter's can; it notes each
// write once it is done.
class SlowValve : public ValveOutput {
public:
    bool Write(std::uint8_t value) override {
        ++started;
        std::this_thread::sleep_for(100ms);
        const std::lock_guard lock(mutex_);
        done_.push_back(value);
        return true;
    }
    bool IsOpen() const override { return true; }
    std::string Problem() const override { return ""; }
    std::vector<int> Done() const {
        const std::lock_guard lock(mutex_);
        return done_;
    }

    std::atomic<int> started = 0;

private:
    mutable std::mutex mutex_;
    std::vector<int> done_;
};

// A close asked while the pulse's opening is still being written waits for that write
// and then for its own: when it returns the valve is shut, not about to be.
TEST(ValveDriverTest, ACloseReturnsOnlyOnceItsWriteIsDoneOnASlowPort) {
    SlowValve valve;
    ValveDriver driver(valve);
    driver.Pulse(Clock::now(), 10s);
    for (int waited = 0; waited < 5000 && valve.started == 0; ++waited) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(valve.started, 1);

    driver.Close();
    EXPECT_EQ(valve.Done(), (std::vector<int>{1, 0}));
}

// However the program ends, the driver's end closes the valve, but writes no second
// close right behind the program's own.
TEST(ValveDriverTest, ItsEndClosesTheValveOnceAtMost) {
    WatchedValve valve;
    {
        ValveDriver driver(valve);
        driver.Pulse(Clock::now(), 10s);
        ASSERT_TRUE(WaitForValues(valve, 1));
    }
    EXPECT_EQ(valve.Values(), (std::vector<int>{1, 0}));
    {
        ValveDriver driver(valve);
        driver.Close();
    }
    EXPECT_EQ(valve.Values(), (std::vector<int>{1, 0, 0}));
}

// Each period reads the line back before it writes; what it finds is the status, and
// the change of status is told.
TEST(ValveDriverTest, EachPeriodReadsTheLineBackAndTellsAChange) {
    WatchedValve valve;
    std::atomic<int> told = 0;
    ValveDriver driver(valve, [&] { ++told; });

    valve.SetLineChange("линия DTR порта /dev/ttyUSB0 была изменена другой программой");
    driver.HoldClosed(ValveDriver::Clock::now());
    driver.WaitUntilIdle();
    EXPECT_EQ(driver.CurrentStatus().lineChanged,
              "линия DTR порта /dev/ttyUSB0 была изменена другой программой");
    EXPECT_EQ(told, 1);

    valve.SetLineChange("");
    driver.Pulse(Clock::now(), 5ms);
    driver.WaitUntilIdle();
    EXPECT_EQ(driver.CurrentStatus().lineChanged, "");
    EXPECT_EQ(told, 2);
    EXPECT_EQ(valve.ReadBacks(), 2) << "a pulse's end reads nothing back";
    EXPECT_EQ(valve.Values(), (std::vector<int>{0, 1, 0}));
}

// A heater line another program raised is written off at the period's start, before
// the valve, and stays off until the heating is permitted again, however the next
// read-backs find it; the change stays told until then.
TEST(ValveDriverTest, AHeaterLineFoundChangedIsWrittenOffAndStaysOffUntilPermittedAgain) {
    WatchedValve valve;
    WatchedValve heater;
    std::atomic<int> told = 0;
    ValveDriver driver(valve, [&] { ++told; }, &heater);
    driver.SetHeater(true);
    driver.WaitUntilIdle();
    driver.HoldClosed(ValveDriver::Clock::now());
    driver.WaitUntilIdle();
    ASSERT_EQ(heater.Values(), (std::vector<int>{0, 1, 1})) << "off first of all";

    heater.SetLineChange("линия RTS порта /dev/ttyUSB0 была изменена другой программой");
    driver.HoldClosed(ValveDriver::Clock::now());
    driver.WaitUntilIdle();
    EXPECT_EQ(heater.Values(), (std::vector<int>{0, 1, 1, 0})) << "written off in place of on";
    EXPECT_EQ(driver.HeaterStatus().lineChanged,
              "линия RTS порта /dev/ttyUSB0 была изменена другой программой");
    EXPECT_GT(told, 0);
    EXPECT_LT(heater.Writes().back().at, valve.Writes().back().at) << "before the valve";

    heater.SetLineChange("");
    driver.HoldClosed(ValveDriver::Clock::now());
    driver.WaitUntilIdle();
    EXPECT_EQ(heater.Values().back(), 0) << "still off";
    EXPECT_FALSE(driver.HeaterStatus().lineChanged.empty()) << "still told";

    driver.SetHeater(true);
    driver.WaitUntilIdle();
    EXPECT_EQ(heater.Values().back(), 1);
    EXPECT_EQ(driver.HeaterStatus().lineChanged, "");
}

// The heater is off when the driver ends, however it was left; a heater already off is
// not written again at the end.
TEST(ValveDriverTest, ItsEndWritesThePermittedHeaterOff) {
    WatchedValve valve;
    WatchedValve heater;
    {
        ValveDriver driver(valve, {}, &heater);
        driver.SetHeater(true);
        driver.WaitUntilIdle();
    }
    EXPECT_EQ(heater.Values(), (std::vector<int>{0, 1, 0}));
    {
        ValveDriver driver(valve, {}, &heater);
        driver.Close();
    }
    EXPECT_EQ(heater.Values(), (std::vector<int>{0, 1, 0, 0})) << "off at the start, and no more";
}

}  // namespace
}  // namespace otbor
