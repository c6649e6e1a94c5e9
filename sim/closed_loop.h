#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "column/column_model.h"
#include "controller/control_state.h"
#include "controller/valve_flow.h"
#include "sim/take_off_program.h"
#include "storage/settings_file.h"

namespace otbor::sim {

// What the controller starts with: the setpoints and the operator's settings, the
// valve's flow it counts with, and what is wired to it: a barometer, whose pressure
// corrects the packing threshold (from the settings' reference, or the first pressure),
// a heater output, whose permit the session withdraws when the dephlegmator overheats,
// and a flow meter on the cooling water.
struct ControllerSetup {
    ControlState state;
    OperatorSettings settings;
    ValveFlow flow{};
    bool barometer = false;
    bool heaterOutput = false;
    bool flowMeter = false;
};

// otbor's own files in `directory`, read as otbor reads them at its start (the state file,
// the settings, the valve's calibration; what is missing keeps its default), with the
// statistics started afresh, as for a new run; a barometer when the settings keep the
// pressure the threshold was set at. Nothing is written there.
ControllerSetup ControllerSetupFrom(const std::filesystem::path& directory);

// A stage of the run: from its start to the start of the next, or to the run's end.
struct StageTime {
    std::string name;
    column::ModelTime start;
    column::ModelTime end;
};

struct ClosedLoopRun {
    column::ColumnTruth truth;
    double chargedAlcoholMl = 0;
    std::vector<StageTime> stages;
    // The clean body: the clean portions that fell into the body's jar «тело», or without
    // one (the law alone, into one jar) all the clean portions of the run.
    column::Composition cleanBody;
    // The end of the body: where the program ended it, or for a law or a fixed rate,
    // which do not decide it, the end of the last clean portion; nothing without a body.
    std::optional<column::ModelTime> bodyEnd;
    ControlState state;  // the controller's at the end
};

class FastController;

// One period of a closed-loop run, as it ended.
struct PeriodRecord {
    column::ModelTime start;  // the tick's time
    bool boundary;            // its tick closed a cycle
    const FastController& controller;
    const column::ColumnModel& column;
};

// The controller's own tick and law on a fake clock against the column of `setup`, the
// program (when there is one) deciding each period's pulse from the law's and naming the
// stages, until the program ends the run, or without one until the tails have lasted
// half an hour; at most `limit`. Stages «Головы», «Тело» and «Хвосты» each put a new
// jar under the valve. `watch`, when given, is told of every period and ends the run
// early by answering false. The sensor file passes through a directory of its own,
// removed at the end.
ClosedLoopRun RunClosedLoop(const column::ColumnSetup& setup, std::uint32_t seed, const ControllerSetup& controller,
                            TakeOffProgram* program, column::ModelTime limit = std::chrono::hours(200),
                            const std::function<bool(const PeriodRecord&)>& watch = {});

// The jar a stage puts under the valve: «тело» for «Тело»; nothing for a stage that
// takes off into the jar already there.
std::optional<std::string> JarOfStage(const std::string& stage);

// The column's own phase as a stage's name: «Прогрев», «Стабилизация», «Головы»…
std::string StageNameOf(column::Phase phase);

double Hours(column::ModelTime time);

}  // namespace otbor::sim
