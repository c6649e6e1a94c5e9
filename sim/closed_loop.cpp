#include "sim/closed_loop.h"

#include <stdlib.h>

#include <system_error>

#include "common/small_file.h"
#include "controller/commands.h"
#include "program/stage.h"
#include "sim/fast_controller.h"
#include "storage/calibration_file.h"
#include "storage/state_file.h"

namespace otbor::sim {
namespace {

// A directory of the run's own for the sensor file, gone with the run.
class RunDirectory {
public:
    RunDirectory() {
        std::string name = (std::filesystem::temp_directory_path() / "otbor-sim-XXXXXX").string();
        if (!::mkdtemp(name.data())) {
            throw std::filesystem::filesystem_error("mkdtemp", name, std::error_code(errno, std::generic_category()));
        }
        path_ = name;
    }
    ~RunDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The stages as they began, each ended where the next begins or where the run ends.
class StageLog {
public:
    void Begin(const std::string& name, column::ModelTime at) {
        if (!stages_.empty()) stages_.back().end = at;
        stages_.push_back({name, at, at});
    }
    std::vector<StageTime> EndedAt(column::ModelTime end) const {
        std::vector<StageTime> stages = stages_;
        if (!stages.empty()) stages.back().end = end;
        return stages;
    }
    const std::vector<StageTime>& Stages() const { return stages_; }

private:
    std::vector<StageTime> stages_;
};

std::optional<column::ModelTime> EndOf(const std::vector<StageTime>& stages, const std::string& name) {
    for (const StageTime& stage : stages) {
        if (stage.name == name) return stage.end;
    }
    return std::nullopt;
}

column::Composition CleanBody(const column::ColumnTruth& truth) {
    column::Composition clean;
    bool bodyJar = false;
    for (const column::Jar& jar : truth.jars) {
        if (jar.name != "тело") continue;
        clean += jar.clean;
        bodyJar = true;
    }
    return bodyJar ? clean : truth.collected.body;
}

}  // namespace

ControllerSetup ControllerSetupFrom(const std::filesystem::path& directory) {
    ControllerSetup setup;
    LoadState(setup.state, directory);
    ResetStatistics(setup.state);
    // Read as otbor reads it, but never set aside here when it is bad: this is otbor's directory.
    const SmallFile settings = ReadSmallFile(directory / kSettingsFileName, kSmallFileBound, Links::kRefuse);
    if (settings.Read()) setup.settings = ReadSettingsText(settings.text).settings;
    setup.barometer = setup.settings.referencePressure.has_value();
    const StoredCalibration stored = ReadCalibration(directory);
    if (stored.calibration) setup.flow = stored.calibration->flow;
    return setup;
}

std::optional<std::string> JarOfStage(const std::string& stage) {
    const std::optional<program::Stage> named = program::StageNamed(stage);
    const std::optional<std::string_view> jar = named ? program::JarOf(*named) : std::nullopt;
    return jar ? std::optional<std::string>(*jar) : std::nullopt;
}

std::string StageNameOf(column::Phase phase) {
    switch (phase) {
    case column::Phase::kWarmUp: return "Прогрев";
    case column::Phase::kStabilising: return "Стабилизация";
    case column::Phase::kHeads: return "Головы";
    case column::Phase::kBody: return "Тело";
    case column::Phase::kTails: return "Хвосты";
    }
    return "";
}

double Hours(column::ModelTime time) { return std::chrono::duration<double, std::ratio<3600>>(time).count(); }

ClosedLoopRun RunClosedLoop(const column::ColumnSetup& setup, std::uint32_t seed, const ControllerSetup& controller,
                            TakeOffProgram* program, column::ModelTime limit,
                            const std::function<bool(const PeriodRecord&)>& watch) {
    const RunDirectory directory;
    FastController fast(directory.Path() / "temp.txt", controller.flow);
    fast.State() = controller.state;
    fast.WaitForWarmUp(controller.settings.waitForWarmUp);
    if (controller.barometer) fast.CorrectForPressure(controller.settings.referencePressure);
    if (controller.heaterOutput) fast.WireHeater();
    if (controller.flowMeter) fast.WireFlowMeter();
    column::ColumnModel column(setup, seed);

    StageLog phases, programStages;
    bool boundary = false;
    PeriodDecision decision;
    if (program) {
        program->Wire(fast);
        fast.DecidePulses([&](int lawMs) {
            decision = program->Period({column.Now(), boundary, fast.State(), lawMs, column});
            for (const std::string& stage : decision.stages) {
                programStages.Begin(stage, column.Now());
                if (const std::optional<std::string> jar = JarOfStage(stage)) column.StartJar(*jar);
            }
            return decision.openMs;
        });
    }
    std::optional<column::ModelTime> tailsFrom;
    while (column.Now() < limit) {
        const column::Phase phase = column.Truth().phase;
        if (phases.Stages().empty() || phases.Stages().back().name != StageNameOf(phase)) {
            phases.Begin(StageNameOf(phase), column.Now());
        }
        const column::ModelTime start = column.Now();
        boundary = fast.Ticker().IsCycleBoundary();
        fast.Period(column);
        if (watch && !watch({start, boundary, fast, column})) break;
        if (program && decision.ended) break;
        if (!program) {
            if (!tailsFrom && column.Truth().phase == column::Phase::kTails) tailsFrom = column.Now();
            if (tailsFrom && column.Now() - *tailsFrom >= std::chrono::minutes(30)) break;
        }
    }
    fast.Close();

    ClosedLoopRun run;
    run.truth = column.Truth();
    run.chargedAlcoholMl = column.Charged().AlcoholMillilitres();
    run.stages = (programStages.Stages().empty() ? phases : programStages).EndedAt(column.Now());
    run.bodyEnd = program && program->EndsTheBody() ? EndOf(run.stages, "Тело") : run.truth.bodyEndedAt;
    run.cleanBody = CleanBody(run.truth);
    run.state = fast.State();
    return run;
}

}  // namespace otbor::sim
