#include "tests/support/program_loop_run.h"

#include "tests/support/fast_controller.h"

namespace otbor::testing {

const FilledJar* ProgramLoopRun::Jar(std::string_view name) const {
    for (const FilledJar& jar : jars) {
        if (jar.name == name) return &jar;
    }
    return nullptr;
}

std::optional<column::ModelTime> ProgramLoopRun::StageStart(program::Stage stage) const {
    for (const auto& [each, from] : stages) {
        if (each == stage) return from;
    }
    return std::nullopt;
}

program::ProgramSettings DemoSettings() {
    program::ProgramSettings settings;
    settings.chargeLitres = 1.5;
    settings.headsRateMlH = 120;
    settings.probeStartMlH = 200;
    settings.tailsRateMlH = 300;
    settings.tailsEndMl = 200;
    return settings;
}

ProgramLoopRun RunProgramOnColumn(const column::ColumnSetup& setup, std::uint32_t seed,
                                  const std::filesystem::path& scratch, const program::ProgramSettings& settings,
                                  program::Stage from, std::chrono::hours limit, const LoopSettings& loop) {
    FastController controller(scratch / "temp.txt", loop.flow);
    controller.WaitForWarmUp(loop.waitForWarmUp);
    if (loop.correctForPressure) controller.CorrectForPressure();
    column::ColumnModel column(setup, seed);
    program::RunProgram program(settings, loop.flow);
    controller.DriveWith(program);
    ProgramLoopRun run;
    const auto openJar = [&](program::Stage stage) {
        const column::Fractions& collected = column.Truth().collected;
        if (!run.jars.empty()) {
            run.jars.back().liquid = collected.Total() - run.jars.back().liquid;
            run.jars.back().clean = collected.body - run.jars.back().clean;
            run.jars.back().to = column.Now();
        }
        if (run.jars.empty()) run.beforeTheJars = collected.Total();
        if (const auto jar = program::JarOf(stage)) {
            run.jars.push_back({std::string(*jar), collected.Total(), collected.body, column.Now(), {}});
            column.StartJar(std::string(*jar));  // under the model's valve too, as otbor-sim puts it
        }
    };
    bool started = false;
    while (column.Now() < limit && !(started && program.Record().stage == program::Stage::kEnd)) {
        run.periods.push_back(RunPeriod(controller, column));
        if (!started) started = !program.Start(from).has_value();
        for (const program::Told& told : program.TakeTold()) {
            run.told.push_back(told);
            if (told.kind != program::Told::Kind::kStageStarted) continue;
            run.stages.emplace_back(told.stage, column.Now());
            if (program::JarOf(told.stage) || told.stage == program::Stage::kEnd) openJar(told.stage);
            if (told.stage == program::Stage::kEnd) column.SetHeating(false);
        }
        if (program.WaitsForJar()) program.Next();
    }
    if (!run.jars.empty() && run.jars.back().to == column::ModelTime{}) openJar(program::Stage::kEnd);
    run.record = program.Record();
    run.truth = column.Truth();
    run.state = controller.State();
    return run;
}

}  // namespace otbor::testing
