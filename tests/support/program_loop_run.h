#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "column/column_model.h"
#include "program/program_settings.h"
#include "program/run_program.h"
#include "tests/support/closed_loop_run.h"

namespace otbor::testing {

// What fell into one jar of a run: everything from the start of its stage to the start
// of the next stage that fills a jar, or to the end of the run.
struct FilledJar {
    std::string name;  // «головы», «тело», «хвосты»
    column::Composition liquid;
    column::Composition clean;  // of it, the portions that were clean body each
    column::ModelTime from, to;
};

struct ProgramLoopRun {
    std::vector<FilledJar> jars;
    column::Composition beforeTheJars;  // what the law took off before the run began
    std::vector<std::pair<program::Stage, column::ModelTime>> stages;  // each stage's start
    std::vector<program::Told> told;
    program::RunRecord record;  // the program's at the end
    std::vector<LoopPeriod> periods;
    column::ColumnTruth truth;
    ControlState state;

    // The jar of that name; none when the run never got to it.
    const FilledJar* Jar(std::string_view name) const;
    // When the stage began; none when the run never got to it.
    std::optional<column::ModelTime> StageStart(program::Stage stage) const;
};

// The README's settings for the demo's charge of 1.5 l at 40 % on 1 kW.
program::ProgramSettings DemoSettings();

// The run program started at `from` on the controller's own tick (a fake clock, the
// sensor file through `scratch`) against the column of `setup`, as otbor runs it: each
// jar change confirmed at once, the heating withdrawn at «Конец», the program paused at
// an overheating. Until «Конец» or `limit`.
ProgramLoopRun RunProgramOnColumn(const column::ColumnSetup& setup, std::uint32_t seed,
                                  const std::filesystem::path& scratch, const program::ProgramSettings& settings,
                                  program::Stage from = program::Stage::kWarmUp,
                                  std::chrono::hours limit = std::chrono::hours(24), const LoopSettings& loop = {});

}  // namespace otbor::testing
