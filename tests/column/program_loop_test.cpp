// The run program on the controller's own tick against the simulated column, through a
// whole run on a fake clock, with the demo's settings.

#include <gtest/gtest.h>

#include <algorithm>

#include "column/scenarios.h"
#include "program/program_settings.h"
#include "tests/support/program_loop_run.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using program::Stage;
using testing::ProgramLoopRun;


// Calibrated to the model's own valve, so that what the program counts is what flows.
const testing::LoopSettings kCalibrated{.flow = {column::kModelValve.millilitresPerMs, column::kModelValve.deadTimeMs},
                                        .correctForPressure = true};

ProgramLoopRun RunColumn(const column::ColumnSetup& setup, std::chrono::hours limit) {
    const testing::ScratchDirectory scratch;
    return testing::RunProgramOnColumn(setup, 3, scratch.Path(), testing::DemoSettings(), Stage::kWarmUp, limit, kCalibrated);
}

ProgramLoopRun RunScenario(const char* scenario, std::chrono::hours limit = std::chrono::hours(12)) {
    return RunColumn(column::FindScenario(scenario)->column, limit);
}

const ProgramLoopRun& NormalRun() {
    static const ProgramLoopRun run = RunScenario("normal");
    return run;
}

TEST(ProgramLoopTest, AWholeRunGoesThroughEveryStageAndEndsWithTheHeatingWithdrawn) {
    const ProgramLoopRun& run = NormalRun();
    std::vector<Stage> stages;
    for (const auto& [stage, from] : run.stages) stages.push_back(stage);
    EXPECT_EQ(stages, (std::vector<Stage>(program::kStages.begin(), program::kStages.end())));
    EXPECT_FALSE(run.truth.heating);
    ASSERT_EQ(run.jars.size(), 3u);
    EXPECT_EQ(run.jars[0].name, "головы");
    EXPECT_EQ(run.jars[1].name, "тело");
    EXPECT_EQ(run.jars[2].name, "хвосты");
    column::Composition jars = run.beforeTheJars;
    for (const testing::FilledJar& jar : run.jars) jars += jar.liquid;
    const column::Composition total = run.truth.collected.Total();
    EXPECT_NEAR(jars.ethanol, total.ethanol, 1e-9 * total.ethanol) << "everything fell into a jar";
    EXPECT_NEAR(jars.water, total.water, 1e-9 * total.water);
    EXPECT_LT(run.beforeTheJars.Millilitres(), 1) << "at most the law's pulses before the start";
}

// Until the heads nothing flows; at least the set minutes of total reflux; the heads
// jar holds the set share of the charge's alcohol, and the stabilisation's end took the
// column's own temperature near the azeotrope's.
TEST(ProgramLoopTest, TheValveStaysClosedThroughTheStabilisationAndTheHeadsTakeTheirVolume) {
    const ProgramLoopRun& run = NormalRun();
    const auto heads = run.StageStart(Stage::kHeads);
    const auto stabilisation = run.StageStart(Stage::kStabilising);
    ASSERT_TRUE(heads && stabilisation);
    EXPECT_GE(*heads - *stabilisation, std::chrono::minutes(30));
    const auto started = run.StageStart(Stage::kWarmUp);
    ASSERT_TRUE(started);
    for (const testing::LoopPeriod& period : run.periods) {
        if (period.start >= *started && period.time < *heads) {
            EXPECT_EQ(period.pulseMs, 0);
        }
    }
    const program::ProgramSettings settings = testing::DemoSettings();
    EXPECT_NEAR(run.jars[0].liquid.Millilitres(), settings.HeadsMl(), 1);
    ASSERT_TRUE(run.record.t0C);
    EXPECT_NEAR(*run.record.t0C, 78.2, 0.1);
}

TEST(ProgramLoopTest, TheBodysJarIsCleanAsABlend) {
    const ProgramLoopRun& run = NormalRun();
    const testing::FilledJar* body = run.Jar("тело");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(column::FindScenario("normal")->column.purity.Clean(body->liquid))
        << body->liquid.Strength() << " " << body->liquid.MgPerLitre(column::Congener::kMethanol) << " "
        << body->liquid.MgPerLitre(column::Congener::kIsoamylAlcohol);
    EXPECT_GT(body->liquid.Millilitres(), 0.6 * column::ColumnModel(column::FindScenario("normal")->column, 3).Charged().AlcoholMillilitres());
}

bool ToldPausedByTheOverheating(const ProgramLoopRun& run) {
    return std::any_of(run.told.begin(), run.told.end(), [](const program::Told& told) {
        return told.kind == program::Told::Kind::kPaused && told.text.starts_with("перегрев дефлегматора");
    });
}

// The water fails during the stabilisation: the program pauses there, the valve stays
// closed, and it waits for the operator.
TEST(ProgramLoopTest, AnOverheatingPausesTheRunWithTheValveClosed) {
    column::ColumnSetup setup = column::FindScenario("cooling-failure")->column;
    setup.coolingFailure = column::CoolingFailure{std::chrono::minutes(30), std::chrono::minutes(3)};
    const ProgramLoopRun run = RunColumn(setup, std::chrono::hours(2));
    ASSERT_TRUE(run.truth.coolingFailedAt);
    EXPECT_TRUE(run.record.paused);
    EXPECT_EQ(run.record.stage, Stage::kStabilising);
    EXPECT_TRUE(ToldPausedByTheOverheating(run));
    EXPECT_EQ(run.truth.collected.Total().Millilitres(), 0);
}

// The scenario's water fails once the body flows, not while the heads do: the program
// pauses in the body with the valve closed.
TEST(ProgramLoopTest, TheScenariosCoolingFailsFiveMinutesIntoTheBody) {
    const ProgramLoopRun run = RunScenario("cooling-failure", std::chrono::hours(3));
    const testing::FilledJar* body = run.Jar("тело");
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(run.truth.coolingFailedAt);
    const column::ModelTime intoTheBody = *run.truth.coolingFailedAt - body->from;
    EXPECT_GE(intoTheBody, std::chrono::minutes(5));
    EXPECT_LT(intoTheBody, std::chrono::minutes(6)) << "the body's first drop comes within a minute of its jar";
    EXPECT_TRUE(run.record.paused);
    EXPECT_EQ(run.record.stage, Stage::kBody);
    EXPECT_TRUE(ToldPausedByTheOverheating(run));
    // Told by the readings within a minute; from then on the valve stays closed.
    for (const testing::LoopPeriod& period : run.periods) {
        if (period.start >= *run.truth.coolingFailedAt + std::chrono::minutes(1)) {
            EXPECT_EQ(period.pulseMs, 0);
        }
    }
}

}  // namespace
}  // namespace otbor
