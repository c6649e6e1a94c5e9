// The run program on the controller's own tick against the simulated column, as
// otbor-sim --closed-loop --program runs it: through a whole run on a fake clock with the
// demo's settings.

#include <gtest/gtest.h>

#include <algorithm>

#include "column/scenarios.h"
#include "program/program_settings.h"
#include "sim/closed_loop.h"
#include "sim/program_take_off.h"
#include "tests/support/closed_loop_run.h"

namespace otbor {
namespace {

using program::Stage;

struct ProgramRun {
    testing::ClosedLoopRun loop;
    std::vector<program::Told> told;
    program::RunRecord record;  // the program's at the end

    const sim::StageTime* StageNamed(Stage stage) const {
        const auto found = std::find_if(loop.stages.begin(), loop.stages.end(), [&](const sim::StageTime& each) {
            return each.name == program::StageName(stage);
        });
        return found == loop.stages.end() ? nullptr : &*found;
    }
    const column::Jar* Jar(std::string_view name) const {
        const auto& jars = loop.truth.jars;
        const auto found = std::find_if(jars.begin(), jars.end(), [&](const column::Jar& jar) { return jar.name == name; });
        return found == jars.end() ? nullptr : &*found;
    }
};

// Calibrated to the model's own valve, so that what the program counts is what flows.
ProgramRun RunColumn(const column::ColumnSetup& setup, column::ModelTime limit) {
    sim::ControllerSetup controller;
    controller.flow = {column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs};
    controller.barometer = true;
    sim::RunProgramTakeOff program(sim::DemoProgramSettings(), controller.flow);
    testing::ClosedLoopRun loop = testing::RunColumnWithProgram(setup, 3, controller, program, limit);
    return {std::move(loop), program.AllTold(), program.Program().Record()};
}

ProgramRun RunScenario(const char* scenario, column::ModelTime limit = std::chrono::hours(12)) {
    return RunColumn(column::FindScenario(scenario)->column, limit);
}

const ProgramRun& NormalRun() {
    static const ProgramRun run = RunScenario("normal");
    return run;
}

// Every stage in its order, each take-off stage into its own jar and nothing before the
// heads' (a pulse before would have started the one jar «отбор»); the run ends at «Конец»,
// where the program withdraws the heating, with its summary.
TEST(ProgramLoopTest, AWholeRunGoesThroughEveryStageAndEndsWithTheHeatingWithdrawn) {
    const ProgramRun& run = NormalRun();
    std::vector<std::string> stages;
    for (const sim::StageTime& stage : run.loop.stages) stages.push_back(stage.name);
    std::vector<std::string> all;
    for (const Stage stage : program::kStages) all.emplace_back(program::StageName(stage));
    EXPECT_EQ(stages, all);
    std::vector<std::string> jars;
    for (const column::Jar& jar : run.loop.truth.jars) jars.push_back(jar.name);
    EXPECT_EQ(jars, (std::vector<std::string>{"головы", "тело", "хвосты"}));
    ASSERT_FALSE(run.told.empty());
    EXPECT_EQ(run.told.back().kind, program::Told::Kind::kStageStarted);
    EXPECT_EQ(run.told.back().stage, Stage::kEnd);
    EXPECT_NE(run.told.back().text.find("тело "), std::string::npos) << run.told.back().text;
}

// Until the heads nothing flows; at least the set minutes of total reflux; the heads
// jar holds the set share of the charge's alcohol, and the stabilisation's end took the
// column's own temperature near the azeotrope's.
TEST(ProgramLoopTest, TheValveStaysClosedThroughTheStabilisationAndTheHeadsTakeTheirVolume) {
    const ProgramRun& run = NormalRun();
    const sim::StageTime* warmUp = run.StageNamed(Stage::kWarmUp);
    const sim::StageTime* stabilisation = run.StageNamed(Stage::kStabilising);
    const sim::StageTime* heads = run.StageNamed(Stage::kHeads);
    ASSERT_TRUE(warmUp && stabilisation && heads);
    EXPECT_GE(heads->start - stabilisation->start, std::chrono::minutes(30));
    for (const testing::LoopPeriod& period : run.loop.periods) {
        if (period.start >= warmUp->start && period.time < heads->start) {
            EXPECT_EQ(period.pulseMs, 0);
        }
    }
    const column::Jar* headsJar = run.Jar("головы");
    ASSERT_NE(headsJar, nullptr);
    EXPECT_NEAR(headsJar->blend.Millilitres(), sim::DemoProgramSettings().HeadsMl(), 1);
    ASSERT_TRUE(run.record.t0C);
    EXPECT_NEAR(*run.record.t0C, 78.2, 0.1);
}

TEST(ProgramLoopTest, TheBodysJarIsCleanAsABlend) {
    const ProgramRun& run = NormalRun();
    const column::Jar* body = run.Jar("тело");
    ASSERT_NE(body, nullptr);
    const column::ColumnSetup& setup = column::FindScenario("normal")->column;
    EXPECT_TRUE(setup.purity.Clean(body->blend)) << body->blend.Strength() << " "
                                                 << body->blend.MgPerLitre(column::Congener::kMethanol) << " "
                                                 << body->blend.MgPerLitre(column::Congener::kIsoamylAlcohol);
    EXPECT_GT(body->blend.Millilitres(), 0.6 * column::ColumnModel(setup, 3).Charged().AlcoholMillilitres());
}

bool ToldPausedByTheOverheating(const ProgramRun& run) {
    return std::any_of(run.told.begin(), run.told.end(), [](const program::Told& told) {
        return told.kind == program::Told::Kind::kPaused && told.text.starts_with("перегрев дефлегматора");
    });
}

// The water fails during the stabilisation: the program pauses there, the valve stays
// closed, and it waits for the operator.
TEST(ProgramLoopTest, AnOverheatingPausesTheRunWithTheValveClosed) {
    column::ColumnSetup setup = column::FindScenario("cooling-failure")->column;
    setup.coolingFailure = column::CoolingFailure{std::chrono::minutes(30), std::chrono::minutes(3)};
    const ProgramRun run = RunColumn(setup, std::chrono::hours(2));
    ASSERT_TRUE(run.loop.truth.coolingFailedAt);
    EXPECT_TRUE(run.record.paused);
    EXPECT_EQ(run.record.stage, Stage::kStabilising);
    EXPECT_TRUE(ToldPausedByTheOverheating(run));
    EXPECT_EQ(run.loop.truth.collected.Total().Millilitres(), 0);
}

// The scenario's water fails once the body flows, not while the heads do: the program
// pauses in the body with the valve closed.
TEST(ProgramLoopTest, TheScenariosCoolingFailsFiveMinutesIntoTheBody) {
    const ProgramRun run = RunScenario("cooling-failure", std::chrono::hours(3));
    const column::Jar* body = run.Jar("тело");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(run.loop.truth.coolingFailedAt);
    const column::ModelTime intoTheBody = *run.loop.truth.coolingFailedAt - body->since;
    EXPECT_GE(intoTheBody, std::chrono::minutes(5));
    EXPECT_LT(intoTheBody, std::chrono::minutes(6)) << "the body's first drop comes within a minute of its jar";
    EXPECT_TRUE(run.record.paused);
    EXPECT_EQ(run.record.stage, Stage::kBody);
    EXPECT_TRUE(ToldPausedByTheOverheating(run));
    // Told by the readings within a minute; from then on the valve stays closed.
    for (const testing::LoopPeriod& period : run.loop.periods) {
        if (period.start >= *run.loop.truth.coolingFailedAt + std::chrono::minutes(1)) {
            EXPECT_EQ(period.pulseMs, 0);
        }
    }
}

}  // namespace
}  // namespace otbor
