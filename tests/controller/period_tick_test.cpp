#include "controller/period_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "controller/commands.h"
#include "controller/text_forms.h"
#include "tests/support/fake_devices.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ManualPulseTimer;
using testing::RecordingSound;
using testing::RecordingValve;
using testing::ScratchDirectory;

class PeriodTickTest : public ::testing::Test {
protected:
    // A logger file whose every line reads the given dephlegmator and packing values.
    void WriteSensorFile(double dephlegmator, double packing, int lines = 3) {
        std::ofstream file(dir_ / "temp.txt", std::ios::binary);
        for (int i = 0; i < lines; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "12:00:%02d %9.3f %9.3f %9.3f\r\n", i, dephlegmator,
                          packing, 20.5);
            file << line;
        }
    }

    void Ticks(int count) {
        for (int i = 0; i < count; ++i) ticker_.PeriodTick();
    }

    // The open time as a cycle boundary leaves it: `otkr` and the pulse the valve is given.
    void PulseOf(int milliseconds) {
        timer_.interval = milliseconds;
        state_.otkr = std::to_string(milliseconds);
    }

    // One full period: the tick and, when a pulse started, its end.
    void Period() {
        ticker_.PeriodTick();
        if (timer_.WouldExpire()) ticker_.PulseEnd();
    }

    const ScratchDirectory dir_;
    ControlState state_;
    RecordingValve valve_;
    RecordingSound sound_;
    ManualPulseTimer timer_;
    std::vector<ControlState> saved_;
    PeriodTicker ticker_{state_,
                         {valve_, sound_, timer_, [this] { saved_.push_back(state_); },
                          dir_ / "temp.txt", "18.WAV"}};
};

TEST_F(PeriodTickTest, ACycleSpansOnePeriodMoreThanItsSetting) {
    std::vector<std::string> shown;
    std::vector<std::size_t> saves;
    for (int tick = 1; tick <= 13; ++tick) {
        ticker_.PeriodTick();
        shown.push_back(state_.ciklov);
        saves.push_back(saved_.size());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "2", "3", "4", "5", "0", "1", "2", "3", "4",
                                               "5", "0", "1"}));
    EXPECT_EQ(saves, (std::vector<std::size_t>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2}));
}

TEST_F(PeriodTickTest, LoweringThePeriodsBelowTheCountEndsTheCycleAtOnce) {
    MoveSpinner(state_, 0, 100);
    Ticks(8);
    ASSERT_EQ(state_.ciklov, "8");
    MoveSpinner(state_, 0, 60);
    ticker_.PeriodTick();
    EXPECT_EQ(saved_.size(), 1u);
    EXPECT_EQ(state_.ciklov, "0");
}

// A restored open time is no pulse: until the first boundary sets one, the valve gives
// nothing, and nothing is counted.
TEST_F(PeriodTickTest, ARestoredOpenTimeCountsNothingBeforeTheFirstBoundary) {
    state_.otkr = "713";
    state_.Che = true;
    for (int tick = 0; tick < 5; ++tick) Period();
    for (const std::string* counted : {&state_.ml, &state_.mlcikl, &state_.otb, &state_.srotb,
                                       &state_.volu}) {
        EXPECT_EQ(*counted, "0");
    }
    EXPECT_EQ(state_.TimeRest, "99:99:99");
    EXPECT_TRUE(valve_.writes.empty());

    WriteSensorFile(70, 78);
    Period();  // the boundary: from now on 713 ms a period are given and counted
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(state_.ml, "0.69");
    EXPECT_EQ(state_.volu, "0.69");
    EXPECT_EQ(state_.otb, "999.3");
}

TEST_F(PeriodTickTest, HoldingThePulsesGoesOnAsAfterAStart) {
    WriteSensorFile(70, 78);
    Ticks(6);
    ASSERT_TRUE(ticker_.PulseInProgress());

    ticker_.HoldPulsesUntilBoundary();
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1, 0})) << "the valve is closed at once";
    EXPECT_FALSE(ticker_.PulseInProgress());
    EXPECT_EQ(state_.otkr, "0");
    EXPECT_EQ(timer_.interval, 0);

    const std::string ml = state_.ml;
    for (int tick = 0; tick < 5; ++tick) Period();
    EXPECT_EQ(valve_.writes.size(), 2u);
    EXPECT_EQ(state_.ml, ml);
    EXPECT_EQ(state_.otb, "0");

    WriteSensorFile(70, 78);
    Period();  // the next boundary judges the column afresh
    EXPECT_EQ(state_.otkr, "713");
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1, 0, 1, 0}));
}

TEST_F(PeriodTickTest, ABoundarySetsThePulseOfTheComingCycle) {
    WriteSensorFile(70, 78);
    Ticks(5);
    ticker_.PeriodTick();
    EXPECT_EQ(state_.otkr, "713");
    EXPECT_EQ(timer_.interval, 713);
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1}));
    EXPECT_TRUE(timer_.enabled);
    EXPECT_TRUE(ticker_.PulseInProgress());

    ticker_.PulseEnd();
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_FALSE(timer_.enabled);

    Period();  // every following period of the cycle pulses the same
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1, 0, 1, 0}));
}

TEST_F(PeriodTickTest, AShutValveIsNeverWritten) {
    WriteSensorFile(70, 78.4);  // packing above threshold + tolerance
    for (int tick = 0; tick < 12; ++tick) Period();
    EXPECT_EQ(state_.otkr, "0");
    EXPECT_EQ(timer_.interval, 0);
    EXPECT_TRUE(valve_.writes.empty());
    EXPECT_FALSE(timer_.WouldExpire());
}

TEST_F(PeriodTickTest, AMissingSensorFileKeepsTheValveShut) {
    state_.otkr = "713";
    Ticks(6);
    EXPECT_EQ(state_.otkr, "0");
    EXPECT_TRUE(valve_.writes.empty());
}

TEST_F(PeriodTickTest, TheBoundaryRecordCarriesTheNewOpenTimeAndTheFinishedCycle) {
    PulseOf(713);
    Ticks(5);
    const ControlState beforeBoundary = state_;
    WriteSensorFile(70, 78.15);
    ticker_.PeriodTick();

    ASSERT_EQ(saved_.size(), 1u);
    const ControlState& record = saved_[0];
    EXPECT_EQ(record.T[2], "78.15");
    EXPECT_EQ(record.T[1], "70");
    EXPECT_EQ(record.otkr, "130");
    EXPECT_EQ(record.mlcikl, "3.45");
    EXPECT_EQ(record.ml, beforeBoundary.ml);
    EXPECT_EQ(record.La, beforeBoundary.La);
    EXPECT_EQ(record.ciklov, "-1");

    // After the save the new cycle starts from an empty volume and adds the new open time.
    EXPECT_EQ(state_.ciklov, "0");
    EXPECT_EQ(state_.mlcikl, RoundedText(130 * 0.146 / 150, 2));
}

TEST_F(PeriodTickTest, RatesAndOperatingTime) {
    PulseOf(713);
    Ticks(2);
    EXPECT_EQ(state_.cici, "2");
    EXPECT_EQ(state_.La, "00:00:05");
    EXPECT_EQ(state_.otb, "999.3");    // 0.6939867 ml per 2.5 s
    EXPECT_EQ(state_.srotb, "993.6");  // from the rounded 1.38 ml over two periods
}

// 0.001 ml/ms after 60 ms: a 713 ms pulse gives 0.653 ml, shown 0.65, then 1.3.
TEST_F(PeriodTickTest, ACalibratedValveGivesEveryVolumeAndRate) {
    ControlState state;
    state.Che = true;
    PeriodTicker calibrated{state, {.valve = valve_,
                                    .sound = sound_,
                                    .pulseTimer = timer_,
                                    .saveAndLog = [] {},
                                    .sensorFile = dir_ / "temp.txt",
                                    .alarmSound = "18.WAV",
                                    .flow = {0.001, 60}}};
    PulseOf(713);
    calibrated.PeriodTick();
    calibrated.PeriodTick();
    EXPECT_EQ(state.ml, "1.3");
    EXPECT_EQ(state.mlcikl, "1.3");
    EXPECT_EQ(state.volu, "1.3");
    EXPECT_EQ(state.otb, "940.3");
    EXPECT_EQ(state.srotb, "936");
    EXPECT_EQ(state.TimeRest, "00:31:58");  // 498.7 ml at 936 ml/h

    timer_.interval = 60;  // no longer than the dead time: nothing flows
    calibrated.PeriodTick();
    EXPECT_EQ(state.ml, "1.3");
    EXPECT_EQ(state.otb, "0");
}

TEST_F(PeriodTickTest, AStatisticsResetStartsTheCountAgain) {
    PulseOf(713);
    Ticks(3);
    ResetStatistics(state_);
    ticker_.PeriodTick();
    EXPECT_EQ(state_.ciklov, "1");
    EXPECT_EQ(state_.cici, "2");
    EXPECT_EQ(state_.La, "00:00:05");
    EXPECT_EQ(state_.ml, "0.69");
    EXPECT_EQ(state_.mlcikl, "2.76");  // the running cycle keeps its volume
}

TEST_F(PeriodTickTest, TheAlarmSoundsOnEveryTickOnceTheVolumeIsReached) {
    PulseOf(713);
    state_.Che = true;
    state_.volu = "499.43";
    ticker_.PeriodTick();
    EXPECT_EQ(state_.volu, "500.12");
    EXPECT_EQ(sound_.played.size(), 1u);
    ticker_.PeriodTick();
    ticker_.PeriodTick();
    EXPECT_EQ(sound_.played.size(), 3u);
    EXPECT_EQ(sound_.played[0], "18.WAV");
}

// The alarm compares the alarm volume with what has been collected, both leniently.
TEST_F(PeriodTickTest, TheAlarmSoundsFromTheAlarmVolumeOn) {
    const struct {
        const char* before;
        const char* alarmVolume;
        const char* after;
        bool sounds;
    } cases[] = {
        {"499.3", "500", "499.99", false},
        {"499.31", "500", "500", true},  // exactly the alarm volume
        {"499.43", "500", "500.12", true},
        {"499.31", " 50 0", "500", true},
        {" 49 9.31", "500", "500", true},
        {"0", "0", "0.69", true},
    };
    for (const auto& c : cases) {
        state_ = ControlState{};
        state_.Che = true;
        PulseOf(713);
        state_.volu = c.before;
        state_.T2[4] = c.alarmVolume;
        sound_.played.clear();
        ticker_.PeriodTick();
        EXPECT_EQ(state_.volu, c.after) << c.before << " toward " << c.alarmVolume;
        EXPECT_EQ(sound_.played.size(), c.sounds ? 1u : 0u)
            << c.before << " toward " << c.alarmVolume;
    }
}

TEST_F(PeriodTickTest, TheAlarmSoundsBeforeThePulseStarts) {
    WriteSensorFile(70, 78);
    Ticks(5);
    state_.Che = true;
    state_.volu = "600";
    struct OrderCheckingSound : SoundPlayer {
        const RecordingValve* valve;
        std::size_t writesWhenPlayed = 99;
        void Play(const std::filesystem::path&) override { writesWhenPlayed = valve->writes.size(); }
        void Stop() override {}
    } sound;
    sound.valve = &valve_;
    PeriodTicker ticker(state_, {valve_, sound, timer_, [] {}, dir_ / "temp.txt", "18.WAV"});
    ticker.PeriodTick();
    EXPECT_EQ(sound.writesWhenPlayed, 0u);
    EXPECT_EQ(valve_.writes.size(), 1u);
}

// The sensor file's reading, and nothing else of the tick, goes through the runner
// that keeps it off a real-time thread; the tick goes on with what it read.
TEST_F(PeriodTickTest, TheSensorFileIsReadThroughTheLongWorkRunnerAtBoundariesOnly) {
    WriteSensorFile(70, 78);
    int runs = 0;
    bool consumedInTheRun = false;
    TickWiring wiring{valve_, sound_, timer_, [] {}, dir_ / "temp.txt", "18.WAV"};
    wiring.runLongWork = [&](const std::function<void()>& work) {
        ++runs;
        work();
        consumedInTheRun = !std::filesystem::exists(dir_ / "temp.txt");
    };
    PeriodTicker ticker(state_, wiring);
    for (int tick = 0; tick < 5; ++tick) ticker.PeriodTick();
    EXPECT_EQ(runs, 0);
    ticker.PeriodTick();  // the sixth tick closes the first cycle
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(consumedInTheRun);
    EXPECT_EQ(state_.otkr, "713");
    EXPECT_EQ(timer_.Interval(), 713);
}

TEST_F(PeriodTickTest, TimeLeftUntilTheAlarmVolume) {
    state_.Che = true;
    PulseOf(713);
    ticker_.PeriodTick();
    EXPECT_EQ(state_.volu, "0.69");
    EXPECT_EQ(state_.TimeRest, "00:30:09");  // 499.31 ml at 993.6 ml/h

    state_.volu = "600";
    ticker_.PeriodTick();
    EXPECT_EQ(state_.TimeRest.front(), '-');  // past the alarm volume the estimate goes negative
}

TEST_F(PeriodTickTest, NoEstimateWithTheValveShutOrWithoutARate) {
    state_.Che = true;
    ticker_.PeriodTick();  // otkr 0
    EXPECT_EQ(state_.TimeRest, "99:99:99");

    PulseOf(713);
    state_.cikl = "0";  // no average rate can be formed
    ticker_.PeriodTick();
    EXPECT_EQ(state_.TimeRest, "99:99:99");
}

TEST_F(PeriodTickTest, TheAlarmOffLeavesItsReadOutsAlone) {
    PulseOf(713);
    state_.volu = "12.5";
    state_.TimeRest = "00:10:00";
    Ticks(8);
    EXPECT_EQ(state_.volu, "12.5");
    EXPECT_EQ(state_.TimeRest, "00:10:00");
    EXPECT_TRUE(sound_.played.empty());
}

TEST_F(PeriodTickTest, AValveThatFailsDoesNotStopTheCount) {
    WriteSensorFile(70, 78);
    valve_.failing = true;
    for (int tick = 0; tick < 8; ++tick) Period();
    EXPECT_EQ(state_.cici, "8");
    EXPECT_EQ(state_.otkr, "713");
}

TEST_F(PeriodTickTest, ClosingDuringAPulseShutsTheValve) {
    ticker_.CloseValveIfPulsing();
    EXPECT_TRUE(valve_.writes.empty());

    WriteSensorFile(70, 78);
    Ticks(6);
    ASSERT_TRUE(ticker_.PulseInProgress());
    ticker_.CloseValveIfPulsing();
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1, 0}));

    ticker_.CloseValveIfPulsing();  // after the pulse has ended nothing more is written
    EXPECT_EQ(valve_.writes.size(), 2u);
}

// Restored texts as each step reads them, once a boundary has set a pulse of 713 ms:
// the counts and volumes leniently (blanks anywhere are ignored), the period duration
// plainly (a text that is not a number counts as 0).
TEST_F(PeriodTickTest, RestoredTextsAreReadLenientlyOrPlainly) {
    const struct {
        std::string ControlState::*restored;
        const char* text;
        std::string ControlState::*shown;
        const char* after;
    } cases[] = {
        {&ControlState::ml, " 7 8 ", &ControlState::ml, "78.69"},
        {&ControlState::ml, "7 8abc", &ControlState::ml, "78.69"},
        {&ControlState::volu, " 7 8 ", &ControlState::volu, "78.69"},
        {&ControlState::cici, " 1 2 ", &ControlState::cici, "13"},
        {&ControlState::cikl, " 2500 ", &ControlState::otb, "999.3"},
        {&ControlState::cikl, "25 00", &ControlState::otb, "0"},
        {&ControlState::cikl, "25 00", &ControlState::La, "00:00:00"},
    };
    for (const auto& c : cases) {
        state_ = ControlState{};
        state_.Che = true;
        WriteSensorFile(70, 78);
        Ticks(6);
        ASSERT_EQ(timer_.interval, 713);
        state_.*c.restored = c.text;
        ticker_.PeriodTick();
        EXPECT_EQ(state_.*c.shown, c.after) << "after restoring \"" << c.text << "\"";
    }
}

TEST_F(PeriodTickTest, APulseWhoseEndIsOverdueIsEndedByTheNextTick) {
    WriteSensorFile(70, 78);
    Ticks(6);
    ASSERT_EQ(valve_.writes, (std::vector<std::uint8_t>{1}));

    ticker_.PeriodTick();  // the loop was held past the pulse end
    EXPECT_EQ(valve_.writes, (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_TRUE(ticker_.PulseInProgress());
    EXPECT_EQ(timer_.interval, 713);
    EXPECT_TRUE(timer_.WouldExpire());
}

// The event loop in fake time: whichever timer is due first runs next, and a handler
// that takes long (here a sound that holds the tick for longer than a period) moves
// the clock on, so the next tick is overdue before the pulse end has had its turn.
TEST_F(PeriodTickTest, ATickHeldLongerThanAPeriodNeverLeavesTheValveOpenIntoTheNext) {
    long now = 0;
    testing::HoldingSound sound(now, 4000);
    struct TimedValve : ValveOutput {
        const long* now;
        std::vector<std::pair<long, int>> writes;
        bool Write(std::uint8_t value) override {
            writes.emplace_back(*now, value);
            return true;
        }
        bool IsOpen() const override { return true; }
        std::string Problem() const override { return ""; }
    } valve;
    valve.now = &now;
    WriteSensorFile(70, 78);
    state_.Che = true;
    state_.volu = "600";
    PeriodTicker ticker(state_, {valve, sound, timer_, [] {}, dir_ / "temp.txt", "18.WAV"});

    long nextTick = 2500;
    long pulseEndDue = 0;
    int pulseTicks = 0;
    for (int tick = 1; tick <= 12;) {
        if (timer_.WouldExpire() && pulseEndDue <= nextTick) {
            now = std::max(now, pulseEndDue);
            ticker.PulseEnd();
            continue;
        }
        now = std::max(now, nextTick);
        nextTick += 2500;
        ticker.PeriodTick();
        ++tick;
        if (timer_.WouldExpire()) {
            pulseEndDue = now + timer_.interval;
            ++pulseTicks;
        }
    }

    ASSERT_EQ(pulseTicks, 6);  // the boundary tick and the five after it
    ASSERT_GE(valve.writes.size(), 11u);
    for (std::size_t i = 0; i < valve.writes.size(); ++i) {
        EXPECT_EQ(valve.writes[i].second, i % 2 == 0 ? 1 : 0) << "write " << i << " at "
                                                              << valve.writes[i].first;
    }
}

// Texts a damaged state file can restore never stop a tick and never show anything
// but numbers and times.
TEST_F(PeriodTickTest, DamagedTextsReadAsZero) {
    const char* damaged[] = {"", "abc", "0", "-nan", "inf", "1e999", "1e308", " 7 8 "};
    for (const char* text : damaged) {
        for (std::string ControlState::*field :
             {&ControlState::cikl, &ControlState::otkr, &ControlState::ml, &ControlState::cici,
              &ControlState::srotb, &ControlState::volu, &ControlState::ciklov}) {
            ControlState state;
            state.Che = true;
            state.*field = text;
            RecordingValve valve;
            RecordingSound sound;
            ManualPulseTimer timer;
            PeriodTicker ticker(state, {valve, sound, timer, [] {}, dir_ / "none.txt", "18.WAV"});
            for (int tick = 0; tick < 7; ++tick) ticker.PeriodTick();

            // `cikl` is never written by the tick, so only the fields it writes are checked.
            for (const std::string* shown : {&state.otkr, &state.ml, &state.cici,
                                              &state.srotb, &state.volu, &state.mlcikl, &state.otb,
                                              &state.ciklov}) {
                EXPECT_TRUE(PlainNumber(*shown).has_value())
                    << "\"" << *shown << "\" after restoring \"" << text << "\"";
            }
            for (const std::string* time : {&state.La, &state.TimeRest}) {
                EXPECT_EQ(time->find_first_not_of("-0123456789:"), std::string::npos) << *time;
            }
        }
    }
}

}  // namespace
}  // namespace otbor
