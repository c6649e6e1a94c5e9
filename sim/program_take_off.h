#pragma once

#include <optional>
#include <string>
#include <vector>

#include "column/column_model.h"
#include "controller/valve_flow.h"
#include "program/program_settings.h"
#include "program/run_program.h"
#include "sim/take_off_program.h"

namespace otbor::sim {

// The run program itself on the closed loop: program::RunProgram wired to the
// controller's own tick as otbor's session wires it (FastController::DriveWith), started
// at the first boundary, each jar change confirmed at once, its stages naming the jars,
// and the run ended at its «Конец». A start it refuses (a criterion that needs the still's
// reading on a column without one, say) ends the run at once and is kept as Refusal().
class RunProgramTakeOff : public TakeOffProgram {
public:
    RunProgramTakeOff(const program::ProgramSettings& settings, const ValveFlow& flow,
                      program::Stage from = program::Stage::kWarmUp);

    void Wire(FastController& controller) override;
    PeriodDecision Period(const PeriodSeen& seen) override;
    bool EndsTheBody() const override { return true; }

    const program::RunProgram& Program() const { return program_; }
    // Everything the program told, in its order.
    const std::vector<program::Told>& AllTold() const { return told_; }
    const std::optional<std::string>& Refusal() const { return refusal_; }

private:
    program::RunProgram program_;
    program::Stage from_;
    FastController* controller_ = nullptr;
    bool started_ = false;
    std::optional<std::string> refusal_;
    std::vector<program::Told> told_;
};

// The charge the operator enters for the simulated still's: litres and strength.
void EnterTheCharge(program::ProgramSettings& settings, const column::Charge& charge);

// The settings the manual gives for the demo's charge of 1.5 l at 40 % on 1 kW
// (docs/ru/run-program.md, «Настройки прогона»).
program::ProgramSettings DemoProgramSettings();

// The settings the bench runs a column with: the demo's for a small charge, the
// defaults (for 30 l) for a usual one, with the column's charge entered.
program::ProgramSettings SettingsForTheColumn(const column::ColumnSetup& setup);

}  // namespace otbor::sim
