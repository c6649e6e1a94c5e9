#include "controller/period_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

using testing::RecordingPulses;
using testing::RecordingSound;
using testing::ScratchDirectory;
using Given = std::vector<std::string>;

Given Times(int count, const std::string& what) { return Given(static_cast<std::size_t>(count), what); }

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

    // As a cycle boundary leaves the ticker with a pulse of 713 ms, but with the state
    // fresh apart from that `otkr`, and nothing recorded yet.
    void PulseOf713() {
        WriteSensorFile(70, 78);
        state_.T2[0] = "0";  // the next tick closes a cycle
        ticker_.PeriodTick();
        ASSERT_EQ(ticker_.PulseLength(), 713);
        state_ = ControlState{};
        state_.otkr = "713";
        saved_.clear();
        pulses_.given.clear();
    }

    const ScratchDirectory dir_;
    ControlState state_;
    RecordingPulses pulses_;
    RecordingSound sound_;
    std::vector<ControlState> saved_;
    PeriodTicker ticker_{state_,
                         {pulses_, sound_, [this] { saved_.push_back(state_); }, dir_ / "temp.txt",
                          "18.WAV"}};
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
    Ticks(5);
    for (const std::string* counted : {&state_.ml, &state_.mlcikl, &state_.otb, &state_.srotb,
                                       &state_.volu}) {
        EXPECT_EQ(*counted, "0");
    }
    EXPECT_EQ(state_.TimeRest, "99:99:99");
    EXPECT_EQ(pulses_.given, Times(5, "closed"));

    WriteSensorFile(70, 78);
    ticker_.PeriodTick();  // the boundary: from now on 713 ms a period are given and counted
    EXPECT_EQ(pulses_.given.back(), "pulse 713");
    EXPECT_EQ(state_.ml, "0.69");
    EXPECT_EQ(state_.volu, "0.69");
    EXPECT_EQ(state_.otb, "999.3");
}

TEST_F(PeriodTickTest, HoldingThePulsesGoesOnAsAfterAStart) {
    WriteSensorFile(70, 78);
    Ticks(6);
    ASSERT_EQ(pulses_.given.back(), "pulse 713");

    ticker_.HoldPulsesUntilBoundary();
    EXPECT_EQ(pulses_.given.back(), "close") << "the valve is closed at once";
    EXPECT_EQ(state_.otkr, "0");
    EXPECT_EQ(ticker_.PulseLength(), 0);

    pulses_.given.clear();
    const std::string ml = state_.ml;
    Ticks(5);
    EXPECT_EQ(pulses_.given, Times(5, "closed"));
    EXPECT_EQ(state_.ml, ml);
    EXPECT_EQ(state_.otb, "0");

    WriteSensorFile(70, 78);
    ticker_.PeriodTick();  // the next boundary judges the column afresh
    EXPECT_EQ(state_.otkr, "713");
    EXPECT_EQ(pulses_.given.back(), "pulse 713");
}

TEST_F(PeriodTickTest, ABoundarySetsThePulseOfTheComingCycle) {
    WriteSensorFile(70, 78);
    Ticks(5);
    ticker_.PeriodTick();
    EXPECT_EQ(state_.otkr, "713");
    EXPECT_EQ(ticker_.PulseLength(), 713);
    Given expected = Times(5, "closed");
    expected.push_back("pulse 713");
    EXPECT_EQ(pulses_.given, expected);

    ticker_.PeriodTick();  // every following period of the cycle pulses the same
    expected.push_back("pulse 713");
    EXPECT_EQ(pulses_.given, expected);
}

// A ticker wired to a heater output, whose permit and barometer shift the test sets.
class HeatingHoldTest : public PeriodTickTest {
protected:
    // One whole cycle whose readings the next boundary judges; what the boundary set.
    std::string CycleOf(double packing) {
        WriteSensorFile(70, packing);
        do heated_.PeriodTick();
        while (state_.ciklov != "0");
        return state_.otkr;
    }

    bool permitted_ = false;
    double shift_ = 0;
    PeriodTicker heated_{state_,
                         {.valve = pulses_,
                          .sound = sound_,
                          .saveAndLog = [this] { saved_.push_back(state_); },
                          .sensorFile = dir_ / "temp.txt",
                          .alarmSound = "18.WAV",
                          .packingThresholdShift = [this] { return shift_; },
                          .heatingPermitted = [this] { return permitted_; }}};
};

// Held from the start while the permit is not given, and after it is given until a
// boundary finds the packing no more than 3 °C under its corrected threshold of 78.
TEST_F(HeatingHoldTest, WithoutThePermitNothingOpensUntilTheColumnIsWarmAgain) {
    EXPECT_EQ(CycleOf(78), "0") << "not permitted: a warm packing opens nothing";
    EXPECT_TRUE(heated_.HeldForHeating());
    permitted_ = true;
    EXPECT_EQ(CycleOf(74.999), "0") << "permitted, but the packing is still cold";
    EXPECT_EQ(state_.ml, "0");
    EXPECT_EQ(pulses_.given, Times(12, "closed"));
    EXPECT_EQ(CycleOf(75), "750") << "3 °C below: the law again";
    EXPECT_FALSE(heated_.HeldForHeating());

    const struct {
        double shift;
        double packing;
        const char* otkr;
    } corrected[] = {
        {-1, 74.5, "750"},  // 2.5 °C under 77
        {+1, 75.5, "0"},    // 3.5 °C under 79
    };
    for (const auto& c : corrected) {
        permitted_ = false;
        heated_.PeriodTick();
        ASSERT_TRUE(heated_.HeldForHeating());
        permitted_ = true;
        shift_ = c.shift;
        EXPECT_EQ(CycleOf(c.packing), c.otkr) << c.shift;
    }
}

// A withdrawal between ticks holds the take-off from the very period: the pulse not yet
// started is taken back and uncounted, one already open delivers and counts.
TEST_F(HeatingHoldTest, AWithdrawalStopsTheTakeOffWithinItsPeriod) {
    permitted_ = true;
    ASSERT_EQ(CycleOf(78), "713");
    for (const bool started : {false, true}) {
        permitted_ = true;
        CycleOf(78);
        const std::string before = state_.ml;
        heated_.PeriodTick();
        ASSERT_EQ(pulses_.given.back(), "pulse 713");
        const std::string counted = state_.ml;
        pulses_.waiting = !started;
        permitted_ = false;
        heated_.HoldForHeating();
        EXPECT_EQ(pulses_.given.back(), "take back");
        EXPECT_EQ(state_.otkr, "0");
        EXPECT_EQ(state_.ml, started ? counted : before) << started;
        const std::string held = state_.ml;
        pulses_.given.clear();
        heated_.PeriodTick();
        EXPECT_EQ(pulses_.given, Given{"closed"});
        EXPECT_EQ(state_.ml, held) << started;
        EXPECT_EQ(state_.otb, "0");
    }
}

// With the valve shut for the cycle every period still writes the closed level, so that
// a line another program raised falls back within a period.
TEST_F(PeriodTickTest, AShutValveGetsTheClosedLevelEveryPeriod) {
    WriteSensorFile(70, 78.4);  // packing above threshold + tolerance
    Ticks(12);
    EXPECT_EQ(state_.otkr, "0");
    EXPECT_EQ(ticker_.PulseLength(), 0);
    EXPECT_EQ(pulses_.given, Times(12, "closed"));
}

TEST_F(PeriodTickTest, AMissingSensorFileKeepsTheValveShut) {
    state_.otkr = "713";
    Ticks(6);
    EXPECT_EQ(state_.otkr, "0");
    EXPECT_EQ(pulses_.given, Times(6, "closed"));
}

TEST_F(PeriodTickTest, TheBoundaryRecordCarriesTheNewOpenTimeAndTheFinishedCycle) {
    PulseOf713();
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
    PulseOf713();
    Ticks(2);
    EXPECT_EQ(state_.cici, "2");
    EXPECT_EQ(state_.La, "00:00:05");
    EXPECT_EQ(state_.otb, "999.3");    // 0.6939867 ml per 2.5 s
    EXPECT_EQ(state_.srotb, "993.6");  // from the rounded 1.38 ml over two periods
}

// 0.001 ml/ms after 60 ms: a 713 ms pulse gives 0.653 ml, shown 0.65, then 1.3.
TEST_F(PeriodTickTest, ACalibratedValveGivesEveryVolumeAndRate) {
    ControlState state;
    PeriodTicker calibrated{state, {.valve = pulses_,
                                    .sound = sound_,
                                    .saveAndLog = [] {},
                                    .sensorFile = dir_ / "temp.txt",
                                    .alarmSound = "18.WAV",
                                    .flow = {0.001, 60}}};
    WriteSensorFile(70, 78);
    state.T2[0] = "0";  // the next tick closes a cycle
    calibrated.PeriodTick();
    ASSERT_EQ(calibrated.PulseLength(), 713);
    state = ControlState{};
    state.otkr = "713";
    state.Che = true;

    calibrated.PeriodTick();
    calibrated.PeriodTick();
    EXPECT_EQ(state.ml, "1.3");
    EXPECT_EQ(state.mlcikl, "1.3");
    EXPECT_EQ(state.volu, "1.3");
    EXPECT_EQ(state.otb, "940.3");
    EXPECT_EQ(state.srotb, "936");
    EXPECT_EQ(state.TimeRest, "00:31:58");  // 498.7 ml at 936 ml/h

    calibrated.PeriodTick();
    pulses_.cutMs = 300;  // closed 300 ms into the pulse: 0.24 ml after the dead time
    calibrated.CloseValve();
    EXPECT_EQ(state.ml, "1.54");
}

TEST_F(PeriodTickTest, AStatisticsResetStartsTheCountAgain) {
    PulseOf713();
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
    PulseOf713();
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
        PulseOf713();
        state_.Che = true;
        state_.volu = c.before;
        state_.T2[4] = c.alarmVolume;
        sound_.played.clear();
        ticker_.PeriodTick();
        EXPECT_EQ(state_.volu, c.after) << c.before << " toward " << c.alarmVolume;
        EXPECT_EQ(sound_.played.size(), c.sounds ? 1u : 0u)
            << c.before << " toward " << c.alarmVolume;
    }
}

// The pulse goes out as soon as the boundary knows it, before the save and its fsyncs
// and before the alarm sound; the record is the same as if it had come after.
TEST_F(PeriodTickTest, TheBoundaryGivesItsPulseBeforeTheSaveAndTheSound) {
    std::size_t givenAtSave = 0;
    ControlState record;
    struct OrderCheckingSound : SoundPlayer {
        const RecordingPulses* pulses = nullptr;
        std::size_t givenWhenPlayed = 0;
        void Play(const std::filesystem::path&) override { givenWhenPlayed = pulses->given.size(); }
        void Stop() override {}
    } sound;
    sound.pulses = &pulses_;
    PeriodTicker ticker(state_, {pulses_, sound,
                                 [&] {
                                     givenAtSave = pulses_.given.size();
                                     record = state_;
                                 },
                                 dir_ / "temp.txt", "18.WAV"});
    WriteSensorFile(70, 78);
    for (int tick = 0; tick < 11; ++tick) ticker.PeriodTick();  // a boundary, 5 periods of 713 ms
    ASSERT_EQ(state_.ciklov, "5");
    WriteSensorFile(70, 78);
    state_.Che = true;
    state_.volu = "600";
    pulses_.given.clear();
    const ControlState beforeBoundary = state_;
    ticker.PeriodTick();

    EXPECT_EQ(pulses_.given, Given{"pulse 713"});
    EXPECT_EQ(givenAtSave, 1u);
    EXPECT_EQ(sound.givenWhenPlayed, 1u);
    EXPECT_EQ(record.otkr, "713");
    EXPECT_EQ(record.ml, beforeBoundary.ml);
    EXPECT_EQ(record.mlcikl, beforeBoundary.mlcikl);
    EXPECT_NE(record.mlcikl, "0");
    EXPECT_EQ(record.La, beforeBoundary.La);
}

TEST_F(PeriodTickTest, TimeLeftUntilTheAlarmVolume) {
    PulseOf713();
    state_.Che = true;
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

    PulseOf713();
    state_.Che = true;
    state_.cikl = "0";  // no average rate can be formed
    ticker_.PeriodTick();
    EXPECT_EQ(state_.TimeRest, "99:99:99");
}

TEST_F(PeriodTickTest, TheAlarmOffLeavesItsReadOutsAlone) {
    PulseOf713();
    state_.volu = "12.5";
    state_.TimeRest = "00:10:00";
    Ticks(8);
    EXPECT_EQ(state_.volu, "12.5");
    EXPECT_EQ(state_.TimeRest, "00:10:00");
    EXPECT_TRUE(sound_.played.empty());
}

// A close cuts the period's pulse at some point: the period's volumes are then what
// the valve delivered until it closed, rounded as the tick rounds them.
TEST_F(PeriodTickTest, APulseCutShortCountsWhatTheValveDelivered) {
    const struct {
        std::optional<double> cutMs;  // what the close says it cut; nothing: no pulse was on
        const char* volume;           // ml, mlcikl and volu after the close
        const char* rate;             // srotb
    } cases[] = {
        {std::nullopt, "0.73", "1051.2"},  // the whole 750 ms
        {527.0, "0.51", "734.4"},
        {0.0, "0", "0"},  // taken back before the valve opened
        {750.0, "0.73", "1051.2"},
    };
    for (const auto& c : cases) {
        state_ = ControlState{};
        WriteSensorFile(70, 77);  // packing below its threshold: the longest pulse
        state_.T2[0] = "0";
        ticker_.PeriodTick();
        ASSERT_EQ(ticker_.PulseLength(), 750);
        state_ = ControlState{};
        state_.Che = true;
        ticker_.PeriodTick();
        ASSERT_EQ(state_.ml, "0.73");

        pulses_.cutMs = c.cutMs;
        ticker_.CloseValve();
        EXPECT_EQ(pulses_.given.back(), "close");
        for (const std::string* volume : {&state_.ml, &state_.mlcikl, &state_.volu}) {
            EXPECT_EQ(*volume, c.volume) << (c.cutMs ? *c.cutMs : -1);
        }
        EXPECT_EQ(state_.srotb, c.rate) << (c.cutMs ? *c.cutMs : -1);
        pulses_.cutMs = 100;
        ticker_.CloseValve();
        EXPECT_EQ(state_.ml, c.volume) << "a second close recounts nothing";
    }
}

// Whatever drives the valve besides the law is asked at every boundary with the law's
// open time, and never opens a cycle that cannot judge the column or whose dephlegmator
// is too warm.
TEST_F(PeriodTickTest, WhatDrivesTheValveGivesTheCycleItsOpenTimeWithinTheInterlocks) {
    const struct {
        const char* name;
        double dephlegmator, packing;
        bool writeFile;
        int law;     // what the law gives the cycle
        int driven;  // what the cycle gets
    } cases[] = {
        {"the column judged", 70, 78.15, true, 130, 400},
        {"the dephlegmator too warm", 85, 77, true, 0, 0},
        {"no packing reading", 70, 0, true, 0, 0},
        {"no sensor file", 70, 78, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ControlState state;
        std::vector<long> asked;  // the law's open times, rounded as the tick rounds
        PeriodTicker ticker(state, {pulses_, sound_, [] {}, dir_ / "temp.txt", "18.WAV", nullptr, {}, {}, {}, {},
                                    [&](const CycleEvaluation&, double law) {
                                        asked.push_back(std::lround(law));
                                        return 400.0;
                                    }});
        if (c.writeFile) WriteSensorFile(c.dephlegmator, c.packing);
        state.T2[0] = "0";
        ticker.PeriodTick();
        EXPECT_EQ(asked, std::vector<long>{c.law});
        EXPECT_EQ(ticker.PulseLength(), c.driven);
        EXPECT_EQ(state.otkr, std::to_string(c.driven));
        EXPECT_NEAR(ticker.LastPeriodVolume(), ValveFlow{}.VolumeOfPulse(c.driven), 1e-12);
        std::filesystem::remove(dir_ / "temp.txt");
    }
}

// What the operator reset during the pulse stays reset; the rest is recounted.
TEST_F(PeriodTickTest, AResetDuringTheCutPulseIsKept) {
    PulseOf713();
    state_.ml = "10";
    state_.mlcikl = "3";
    ticker_.PeriodTick();
    ASSERT_EQ(state_.ml, "10.69");
    ResetStatistics(state_);
    pulses_.cutMs = 300;
    ticker_.CloseValve();
    EXPECT_EQ(state_.ml, "0");
    EXPECT_EQ(state_.mlcikl, "3.29");
}

// The alarm ticked on during a pulse the tick gave with it off: its count starts at 0
// and the pulse, which it never counted, stays out of it when a close cuts it short.
TEST_F(PeriodTickTest, ACutPulseStaysOutOfAnAlarmCountThatDidNotCountIt) {
    PulseOf713();
    ticker_.PeriodTick();
    ASSERT_EQ(state_.ml, "0.69");
    state_.Che = true;
    ResetAlarm(state_);
    pulses_.cutMs = 527;
    ticker_.CloseValve();
    EXPECT_EQ(state_.ml, "0.51");
    EXPECT_EQ(state_.volu, "0");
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
        ASSERT_EQ(ticker_.PulseLength(), 713);
        state_.*c.restored = c.text;
        ticker_.PeriodTick();
        EXPECT_EQ(state_.*c.shown, c.after) << "after restoring \"" << c.text << "\"";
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
            RecordingPulses pulses;
            RecordingSound sound;
            PeriodTicker ticker(state, {pulses, sound, [] {}, dir_ / "none.txt", "18.WAV"});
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
