// The run program fed as the period tick feeds it, against readings given as a function
// of its time: what ends each stage, pauses, skips, restarts, the jar prompts.

#include "program/run_program.h"

#include <gtest/gtest.h>

#include <string>

#include "controller/pressure_correction.h"
#include "program/stage_rules.h"
#include "tests/program/program_feed.h"

namespace otbor::program {
namespace {

using testing::Feed;

TEST(RunProgramTest, WithoutARunTheLawDrivesTheValveAndNothingIsHeld) {
    Feed feed;
    feed.lawOpenMs = 713;
    feed.For(600);
    EXPECT_EQ(feed.open, 713);
    EXPECT_FALSE(feed.program.Started());
    EXPECT_FALSE(feed.program.HoldsTheValveClosed());
    EXPECT_TRUE(feed.program.TakeTold().empty());
}

// Each stage, started on its own, against readings that end it, and what it hands on to.
TEST(RunProgramTest, EachStageEndsByItsOwnCriterionAndHandsOnToTheNext) {
    const double bodyEnd = Feed::Quick().endStillC, tailsEnd = Feed::Quick().tailsEndStillC;
    struct Case {
        const char* name;
        Stage from;
        std::function<void(Feed&)> change;
        Stage next;
        const char* why;
        double notBeforeSeconds;
    };
    const Case cases[] = {
        {"the vapour reaches the packing", Stage::kWarmUp,
         [](Feed& f) { f.column.packing = [](double t) { return t < 300 ? 40.0 : 77.0; }; }, Stage::kStabilising,
         "пар дошёл до насадки", 300},
        {"the stabilisation's minimum with the packing held", Stage::kStabilising,
         [](Feed& f) { f.program.ChangeSettings([] { auto s = Feed::Quick(); s.stabilisationMinutes = 20; return s; }()); },
         Stage::kHeads, "неизменна", 20 * 60},
        {"the heads' volume", Stage::kHeads, [](Feed&) {}, Stage::kBodyJar, "отобрано голов", 5 / 300.0 * 3600},
        {"the still's temperature ends the body", Stage::kBody,
         [&](Feed& f) { f.column.still = [&](double t) { return t < 1800 ? 90.0 : bodyEnd + 0.1; }; }, Stage::kTailsJar,
         "куб", 1800},
        {"a stop lasting ends the body", Stage::kBody,
         [](Feed& f) { f.column.packing = [](double t) { return t < 600 ? 78.2 : 79.0; }; }, Stage::kTailsJar,
         "отбор стоит", 600 + 20 * 60},
        // Above the search's rise, short of the guard: lowered a decrement every step.
        {"the rate fallen ends the body", Stage::kBody,
         [](Feed& f) {
             auto s = Feed::Quick();
             s.endByStill = false;
             f.program.ChangeSettings(s);
             f.column.packing = [s](double t) { return t < 900 ? 78.2 : 78.2 + (s.probeRiseC + s.stopRiseC) / 2; };
         },
         Stage::kTailsJar, "скорость упала", 900 + 17 * 3 * 60},
        {"the body ends the run without the tails", Stage::kBody,
         [&](Feed& f) {
             auto s = Feed::Quick();
             s.tails = false;
             f.program.ChangeSettings(s);
             f.column.still = [&](double t) { return t < 1800 ? 90.0 : bodyEnd + 0.1; };
         },
         Stage::kEnd, "куб", 1800},
        {"the tails end at the still's temperature", Stage::kTails,
         [&](Feed& f) {
             auto s = Feed::Quick();
             s.tailsEndMl = 10000;
             f.program.ChangeSettings(s);
             f.column.still = [&](double t) { return t < 600 ? 95.0 : tailsEnd + 0.1; };
         },
         Stage::kEnd, "конец хвостов", 600},
        {"the tails end at their volume", Stage::kTails, [](Feed&) {}, Stage::kEnd, "отобрано хвостов",
         5 / 600.0 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        feed.StartAt(c.from);
        c.change(feed);
        const double started = feed.now;
        feed.StagesStarted();
        feed.Until([&] { return feed.program.Record().stage != c.from; });
        const std::vector<Told> started_ = feed.StagesStarted();
        ASSERT_FALSE(started_.empty());
        EXPECT_EQ(started_.front().stage, c.next);
        EXPECT_NE(started_.front().text.find(c.why), std::string::npos) << started_.front().text;
        EXPECT_GE(feed.now - started, c.notBeforeSeconds - 30);
    }
}

TEST(RunProgramTest, AWanderingPackingIsNoStabilisation) {
    Feed feed;
    feed.column.packing = [](double t) { return static_cast<long>(t / 15) % 2 ? 78.2 : 78.3; };
    feed.StartAt(Stage::kStabilising);
    feed.For(3600);
    EXPECT_EQ(feed.program.Record().stage, Stage::kStabilising);
    EXPECT_EQ(feed.open, 0);
}

// The stages in order, every jar change waiting for the operator, through to «Конец».
TEST(RunProgramTest, AWholeRunGoesThroughEveryStageInOrder) {
    Feed feed;
    feed.column.packing = [](double t) { return t < 120 ? 40.0 : 78.2; };
    const ProgramSettings& settings = feed.program.Settings();
    ASSERT_LT(settings.endStillC + 0.2, settings.tailsEndStillC) << "the tails end by their volume";
    feed.column.still = [&](double t) { return t < 2 * 3600 ? 90.0 : settings.endStillC + 0.2; };
    feed.StartAt(Stage::kWarmUp);
    std::vector<Stage> stages;
    feed.Until([&] {
        for (const Told& told : feed.StagesStarted()) stages.push_back(told.stage);
        if (feed.program.WaitsForJar()) feed.program.Next();
        return feed.program.Record().stage == Stage::kEnd;
    });
    EXPECT_EQ(stages, (std::vector<Stage>(kStages.begin(), kStages.end())));
    const RunRecord& record = feed.program.Record();
    EXPECT_NEAR(record.headsMl, 5, 0.7);
    EXPECT_GT(record.bodyMl, 100);
    EXPECT_NEAR(record.tailsMl, 5, 0.7);
    ASSERT_TRUE(record.t0C);
    EXPECT_NEAR(*record.t0C, 78.2, 1e-9);
    EXPECT_TRUE(feed.program.HoldsTheValveClosed());
    feed.For(600);
    EXPECT_EQ(feed.open, 0);
}

TEST(RunProgramTest, AJarChangeClosesTheValveAndWaitsForTheOperator) {
    Feed feed;
    feed.StartAt(Stage::kHeads);
    feed.UntilStage(Stage::kBodyJar);
    EXPECT_TRUE(feed.program.WaitsForJar());
    EXPECT_TRUE(feed.program.HoldsTheValveClosed());
    feed.For(3600);
    EXPECT_EQ(feed.program.Record().stage, Stage::kBodyJar);
    EXPECT_EQ(feed.open, 0);
    feed.StagesStarted();
    ASSERT_EQ(feed.program.Next(), std::nullopt);
    const std::vector<Told> started = feed.StagesStarted();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].stage, Stage::kBody);
    EXPECT_EQ(started[0].text, "ёмкость сменена оператором");
    feed.For(60);
    EXPECT_GT(feed.open, 0);
}

TEST(RunProgramTest, WithoutTheOperatorsConfirmationTheJarChangeGoesOnByItself) {
    ProgramSettings settings = Feed::Quick();
    settings.jarChangeWaits = false;
    Feed feed(settings);
    feed.StartAt(Stage::kHeads);
    feed.UntilStage(Stage::kBody);
    std::vector<Stage> stages;
    for (const Told& told : feed.StagesStarted()) stages.push_back(told.stage);
    EXPECT_EQ(stages, (std::vector<Stage>{Stage::kHeads, Stage::kBodyJar, Stage::kBody}));
}

// A pause, whatever the stage (an overheating pauses it so), closes the valve and stops
// the stage's time; the stage goes on where it was once resumed.
TEST(RunProgramTest, APauseInAnyStageHoldsTheValveAndTheStage) {
    for (const Stage stage : {Stage::kWarmUp, Stage::kStabilising, Stage::kHeads, Stage::kBodyJar, Stage::kBody,
                              Stage::kTailsJar, Stage::kTails}) {
        SCOPED_TRACE(StageName(stage));
        Feed feed;
        feed.column.packing = [](double) { return 40.0; };  // the warm-up never ends by itself
        feed.StartAt(Stage::kWarmUp);
        while (feed.program.Record().stage != stage) ASSERT_EQ(feed.program.Next(), std::nullopt);
        feed.For(10);
        const RunRecord before = feed.program.Record();
        feed.program.Pause("перегрев дефлегматора");
        EXPECT_TRUE(feed.program.HoldsTheValveClosed());
        feed.For(3600);
        EXPECT_EQ(feed.open, 0);
        EXPECT_EQ(feed.program.Record().stage, stage);
        EXPECT_EQ(feed.program.Record().stageSeconds, before.stageSeconds);
        feed.program.Resume();
        EXPECT_EQ(feed.program.HoldsTheValveClosed(), HoldsTheValveClosed(stage));
    }
}

// While the controller holds the take-off shut (the heating given again and the packing
// not yet back, a failing cooling), whatever the stage wants: the run's time goes on, the
// stage's does not, nor do the body law's steps or its stop, and nothing ends the stage.
TEST(RunProgramTest, TheControllersHoldIsNoProgressInAnyStage) {
    for (const Stage stage : {Stage::kStabilising, Stage::kHeads, Stage::kBody, Stage::kTails}) {
        SCOPED_TRACE(StageName(stage));
        ProgramSettings settings = Feed::Quick();
        settings.headsMl = settings.tailsEndMl = 10000;  // no volume ends a stage here
        Feed feed(settings);
        feed.StartAt(stage);
        feed.For(60);
        const RunRecord before = feed.program.Record();
        ASSERT_EQ(before.stage, stage);
        feed.heldShut = true;
        feed.column.packing = [](double) { return 78.2 + 0.05; };  // no stage judges a held cycle by it
        feed.For(3600);
        const RunRecord& held = feed.program.Record();
        EXPECT_EQ(held.stage, stage);
        EXPECT_EQ(held.stageSeconds, before.stageSeconds);
        EXPECT_EQ(held.body, before.body);
        EXPECT_GT(held.runSeconds, before.runSeconds);
        EXPECT_FALSE(held.paused);
        feed.heldShut = false;
        feed.column.packing = [](double) { return 78.2; };
        feed.For(60);
        EXPECT_GT(feed.program.Record().stageSeconds, before.stageSeconds) << "goes on where it was";
    }
}

TEST(RunProgramTest, NextMovesOnFromEveryStageAndStopsAtTheEnd) {
    Feed feed;
    feed.column.packing = [](double) { return 40.0; };
    feed.StartAt(Stage::kWarmUp);
    std::vector<Stage> stages;
    while (feed.program.Record().stage != Stage::kEnd) {
        ASSERT_EQ(feed.program.Next(), std::nullopt);
        stages.push_back(feed.program.Record().stage);
    }
    EXPECT_EQ(stages, (std::vector<Stage>(kStages.begin() + 1, kStages.end())));
    EXPECT_NE(feed.program.Next(), std::nullopt);
}

TEST(RunProgramTest, AStartIsRefusedWhereTheColumnCannotBeJudged) {
    struct Case {
        const char* name;
        Stage stage;
        bool boundary;
        std::optional<double> packing, still;
        const char* refusal;
    };
    const Case cases[] = {
        {"before any boundary", Stage::kWarmUp, false, 78.2, 90.0, "ни один цикл"},
        {"a still criterion without a still reading", Stage::kWarmUp, true, 78.2, std::nullopt, "куба"},
        {"the body without a packing reading", Stage::kBody, true, std::nullopt, 90.0, "T0"},
        {"at a jar change", Stage::kBodyJar, true, 78.2, 90.0, "не начинается"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        feed.column.packing = [&](double) { return c.packing; };
        feed.column.still = [&](double) { return c.still; };
        if (c.boundary) feed.For(15);
        const std::optional<std::string> refusal = feed.program.Start(c.stage);
        ASSERT_TRUE(refusal);
        EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        EXPECT_FALSE(feed.program.Started());
    }
}

// A packing that settles at total reflux far above the azeotrope's boiling point shows a
// column whose top never reaches the body's strength: with a barometer the run takes no
// body from it and says why, from the stabilisation's end or at a start there; without
// one the weather alone could move the packing as far, and the run goes on.
TEST(RunProgramTest, AColumnThatCannotMakeTheBodysStrengthGivesNoBody) {
    const double settled = 78.17 + Feed::Quick().mostAboveAzeotropeC + 0.1;
    struct Case {
        const char* name;
        std::optional<double> hPa;
        double packing;
        Stage next;
    };
    const Case cases[] = {
        {"a weak column with a barometer", kStandardHpa, settled, Stage::kEnd},
        {"the same one read at a low pressure, corrected", 993.25, settled - 0.56, Stage::kEnd},
        {"a column near the azeotrope", kStandardHpa, 78.2, Stage::kHeads},
        {"a weak column without a barometer", std::nullopt, settled, Stage::kHeads},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feed feed;
        feed.column.packing = [&](double) { return c.packing; };
        feed.column.hPa = [&](double) { return c.hPa; };
        feed.StartAt(Stage::kStabilising);
        feed.StagesStarted();
        feed.Until([&] { return feed.program.Record().stage != Stage::kStabilising; });
        const std::vector<Told> started = feed.StagesStarted();
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started.front().stage, c.next);
        EXPECT_EQ(started.front().text.find("колонна не даёт крепости тела") != std::string::npos,
                  c.next == Stage::kEnd)
            << started.front().text;
        EXPECT_EQ(feed.program.Record().bodyMl, 0);
    }
    Feed feed;
    feed.column.packing = [&](double) { return settled; };
    feed.column.hPa = [](double) { return kStandardHpa; };
    feed.For(15);
    for (const Stage stage : {Stage::kHeads, Stage::kBody}) {
        const std::optional<std::string> refusal = feed.program.Start(stage);
        ASSERT_TRUE(refusal) << StageName(stage);
        EXPECT_NE(refusal->find("крепости тела"), std::string::npos) << *refusal;
    }
    EXPECT_EQ(feed.program.Start(Stage::kTails), std::nullopt) << "the tails take no body";
}

TEST(RunProgramTest, WithoutAStillCriterionTheRunNeedsNoStillSensor) {
    ProgramSettings settings = Feed::Quick();
    settings.taperByStill = settings.endByStill = settings.tailsEndByStill = false;
    Feed feed(settings);
    feed.column.still = [](double) { return std::nullopt; };
    feed.StartAt(Stage::kBody);
    feed.For(3600);
    EXPECT_FALSE(feed.program.Record().paused);
}

TEST(RunProgramTest, AStillSensorLostWhereItIsJudgedPausesTheRun) {
    Feed feed;
    feed.StartAt(Stage::kBody);
    feed.column.still = [](double) { return std::nullopt; };
    feed.For(120);
    EXPECT_TRUE(feed.program.Record().paused);
    bool toldWhy = false;
    for (const Told& told : feed.program.TakeTold()) toldWhy |= told.kind == Told::Kind::kPaused && told.text.find("куба") != std::string::npos;
    EXPECT_TRUE(toldWhy);
}

// A restart in any stage: the record read back from its pairs brings the run back at its
// stage, with its jars' volumes and the column's temperature, paused until resumed.
TEST(RunProgramTest, ARestartInAnyStageComesBackPausedAtIt) {
    for (const Stage stage : {Stage::kWarmUp, Stage::kStabilising, Stage::kHeads, Stage::kBodyJar, Stage::kBody,
                              Stage::kTailsJar, Stage::kTails, Stage::kEnd}) {
        SCOPED_TRACE(StageName(stage));
        Feed feed;
        feed.column.packing = [](double) { return 40.0; };  // the warm-up never ends by itself
        feed.StartAt(Stage::kWarmUp);
        while (feed.program.Record().stage != stage) {
            feed.For(20);
            ASSERT_EQ(feed.program.Next(), std::nullopt);
        }
        feed.For(20);
        const RunRecord record = feed.program.Record();
        const std::optional<RunRecord> read = RecordOf(RecordPairs(record));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, record);

        Feed restarted;
        restarted.program.Restore(*read, "otbor перезапущен");
        EXPECT_EQ(restarted.program.Record().stage, stage);
        EXPECT_EQ(restarted.program.Record().paused, stage != Stage::kEnd);
        EXPECT_TRUE(restarted.program.HoldsTheValveClosed());
        EXPECT_EQ(restarted.program.Record().headsMl, record.headsMl);
        EXPECT_EQ(restarted.program.Record().bodyMl, record.bodyMl);
        EXPECT_EQ(restarted.program.Record().t0C, record.t0C);
        restarted.For(600);
        EXPECT_EQ(restarted.open, 0);
        if (stage == Stage::kEnd) continue;
        restarted.program.Resume();
        EXPECT_EQ(restarted.program.HoldsTheValveClosed(), HoldsTheValveClosed(stage));
    }
}

TEST(RunProgramTest, ARecordWithoutAKnownStageIsNone) {
    EXPECT_FALSE(RecordOf({}));
    EXPECT_FALSE(RecordOf({{"stage", "Перегонка"}, {"body-ml", "12"}}));
    const std::optional<RunRecord> damaged = RecordOf({{"stage", "Тело"}, {"body-ml", "двенадцать"}, {"paused", "да"}});
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->bodyMl, 0);
    EXPECT_FALSE(damaged->paused);
}

TEST(RunProgramTest, TheEndsSummaryTellsTheJarsAndTheTimes) {
    Feed feed;
    feed.StartAt(Stage::kHeads);
    feed.UntilStage(Stage::kBodyJar);
    feed.program.Next();
    feed.For(1800);
    feed.program.Next();
    feed.program.Next();
    feed.UntilStage(Stage::kEnd);
    const std::vector<Told> started = feed.StagesStarted();
    ASSERT_FALSE(started.empty());
    const std::string& summary = started.back().text;
    for (const char* part : {"головы 5 мл", "тело ", " мл за 30:", "хвосты 5 мл", "прогон "}) {
        EXPECT_NE(summary.find(part), std::string::npos) << part << " in " << summary;
    }
}

TEST(RunProgramTest, StoppedTheLawHasTheValveAgain) {
    Feed feed;
    feed.lawOpenMs = 500;
    feed.StartAt(Stage::kStabilising);
    feed.For(60);
    EXPECT_EQ(feed.open, 0);
    feed.program.Stop();
    feed.For(60);
    EXPECT_EQ(feed.open, 500);
    EXPECT_FALSE(feed.program.HoldsTheValveClosed());
}

}  // namespace
}  // namespace otbor::program
