#include "controller/dephlegmator_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace otbor {
namespace {

// One boundary as the evaluation leaves it: the dephlegmator's average text, or none
// for a boundary without a valid reading.
struct Boundary {
    const char* average;  // nullptr: no valid reading
};

// Every report of the watch, one word each, with the average it names.
class WatchRecord {
public:
    explicit WatchRecord(DephlegmatorWatch& watch) {
        watch.OnOverheatStarted([this](const DephlegmatorReading& r) { Note("start", r); });
        watch.OnOverheatGoesOn([this](const DephlegmatorReading& r) { Note("on", r); });
        watch.OnOverheatEnded([this](const DephlegmatorReading& r) { Note("end", r); });
        watch.OnDephlegmatorLost([this] { said += "lost "; });
    }
    std::string said;

private:
    void Note(const char* word, const DephlegmatorReading& reading) {
        said += std::string(word) + " " + reading.average + "/" + reading.threshold + " ";
    }
};

void RunBoundaries(DephlegmatorWatch& watch, ControlState& state, const std::vector<Boundary>& boundaries) {
    for (const Boundary& boundary : boundaries) {
        SensorReport report;
        report.lines = 4;
        report.packingReadings = 4;
        report.dephlegmatorReadings = boundary.average ? 4 : 0;
        state.T[1] = boundary.average ? boundary.average : "0";
        watch.AtBoundary(state, report);
    }
}

TEST(DephlegmatorWatchTest, EpisodesAndLossesFollowTheBoundariesAverages) {
    const struct {
        const char* name;
        std::vector<Boundary> boundaries;
        std::string said;
        bool overheating;
        bool lost;
    } cases[] = {
        {"all well", {{"70"}, {"78"}, {"77.9"}}, "", false, false},
        {"just above starts, exactly at ends",
         {{"70"}, {"78.001"}, {"85"}, {"78"}},
         "start 78.001/78 on 85/78 end 78/78 ",
         false,
         false},
        {"an episode lasts until a boundary at or below",
         {{"85"}, {"90"}},
         "start 85/78 on 90/78 ",
         true,
         false},
        {"a boundary without a reading neither starts nor ends one",
         {{"85"}, {nullptr}, {"86"}, {nullptr}, {"77"}},
         "start 85/78 on 86/78 end 77/78 ",
         false,
         false},
        {"one boundary without a reading is not a loss", {{"70"}, {nullptr}, {"70"}}, "", false,
         false},
        {"two in a row are, told once",
         {{"70"}, {nullptr}, {nullptr}, {nullptr}},
         "lost ",
         false,
         true},
        {"a reading finds it again, and a new loss is told again",
         {{nullptr}, {nullptr}, {"70"}, {nullptr}, {nullptr}},
         "lost lost ",
         false,
         true},
        {"an episode goes on through a loss",
         {{"85"}, {nullptr}, {nullptr}, {"85"}},
         "start 85/78 lost on 85/78 ",
         true,
         false},
        {"a second episode is told as a new one",
         {{"85"}, {"70"}, {"79"}},
         "start 85/78 end 70/78 start 79/78 ",
         true,
         false},
    };
    for (const auto& c : cases) {
        DephlegmatorWatch watch;
        WatchRecord record(watch);
        ControlState state;  // threshold T2(1) "78"
        RunBoundaries(watch, state, c.boundaries);
        EXPECT_EQ(record.said, c.said) << c.name;
        EXPECT_EQ(watch.Overheating(), c.overheating) << c.name;
        EXPECT_EQ(watch.Lost(), c.lost) << c.name;
    }
}

// Readings between boundaries start an episode at once and keep it from ending at the
// next boundary; each step is a boundary's average ("B85", "B-" without a valid reading)
// or a reading that showed an overheating ("R79").
TEST(DephlegmatorWatchTest, AReadingStartsAnEpisodeAtOnceAndKeepsItUntilACycleWithoutOne) {
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::string said;
        bool overheating;
        std::string lastWarning;  // the reading's, or "none"
    } cases[] = {
        {"a reading starts it", {"B70", "R79"}, "start 79/78 ", true, "79"},
        {"a second reading starts no second one", {"R79", "R80"}, "start 79/78 ", true, "80"},
        {"a boundary below does not end it in the reading's cycle",
         {"R79", "B77"},
         "start 79/78 ",
         true,
         "79"},
        {"the next boundary below ends it",
         {"R79", "B77", "B76"},
         "start 79/78 end 76/78 ",
         false,
         "none"},
        {"a boundary above goes on with its average",
         {"R79", "B85"},
         "start 79/78 on 85/78 ",
         true,
         "79"},
        {"a reading keeps a boundary's episode", {"B85", "R80", "B77"}, "start 85/78 ", true, "80"},
        {"a boundary without a reading forgets the warning, ends nothing",
         {"R79", "B-", "B77"},
         "start 79/78 end 77/78 ",
         false,
         "none"},
        {"a reading after the end starts a new one",
         {"R79", "B77", "B76", "R80"},
         "start 79/78 end 76/78 start 80/78 ",
         true,
         "80"},
    };
    for (const auto& c : cases) {
        DephlegmatorWatch watch;
        WatchRecord record(watch);
        ControlState state;
        for (const std::string& step : c.steps) {
            const std::string value = step.substr(1);
            if (step[0] == 'R') {
                watch.AtReading({value, state.T2[1], std::stod(value) > 78, "показания"});
            } else {
                RunBoundaries(watch, state, {{value == "-" ? nullptr : value.c_str()}});
            }
        }
        EXPECT_EQ(record.said, c.said) << c.name;
        EXPECT_EQ(watch.Overheating(), c.overheating) << c.name;
        EXPECT_EQ(watch.LastWarning() ? watch.LastWarning()->average : "none", c.lastWarning) << c.name;
    }
}

// The stop is the law's: the same texts that close the valve raise the alarm, the
// threshold as the operator set it last.
TEST(DephlegmatorWatchTest, TheReadingIsTheLawsOwnComparison) {
    ControlState state;
    MoveSpinner(state, 1, 850);  // T2(1) "85"
    state.T[1] = "85.001";
    SensorReport report;
    report.dephlegmatorReadings = 1;
    const auto above = DephlegmatorAt(state, report);
    ASSERT_TRUE(above);
    EXPECT_TRUE(above->aboveThreshold);
    EXPECT_EQ(above->threshold, "85");
    state.T[1] = "85";
    EXPECT_FALSE(DephlegmatorAt(state, report)->aboveThreshold);

    report.dephlegmatorReadings = 0;
    EXPECT_FALSE(DephlegmatorAt(state, report)) << "no valid reading";
}

TEST(DephlegmatorWatchTest, EveryHookIsCalledAndSeesTheNewState) {
    DephlegmatorWatch watch;
    std::vector<std::string> calls;
    watch.OnOverheatStarted([&](const DephlegmatorReading&) {
        calls.push_back(watch.Overheating() ? "first, overheating" : "first, not yet");
    });
    watch.OnOverheatStarted([&](const DephlegmatorReading&) { calls.push_back("second"); });
    watch.OnOverheatEnded([&](const DephlegmatorReading&) {
        calls.push_back(watch.Overheating() ? "ended, overheating" : "ended, cooled");
    });
    ControlState state;
    RunBoundaries(watch, state, {{"80"}, {"70"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"first, overheating", "second", "ended, cooled"}));
}

}  // namespace
}  // namespace otbor
