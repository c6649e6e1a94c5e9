#include "sim/program_take_off.h"

#include "sim/fast_controller.h"

namespace otbor::sim {


RunProgramTakeOff::RunProgramTakeOff(const program::ProgramSettings& settings, const ValveFlow& flow,
                                     program::Stage from)
    : program_(settings, flow), from_(from) {}

void RunProgramTakeOff::Wire(FastController& controller) {
    controller_ = &controller;
    controller.DriveWith(program_);
}

// After the period's tick: the program has seen its boundary, if it had one, and the
// pulse the tick gave is the program's (or the law's before the start).
PeriodDecision RunProgramTakeOff::Period(const PeriodSeen& seen) {
    PeriodDecision decision;
    if (!started_ && !refusal_ && seen.boundary) {
        refusal_ = program_.Start(from_);
        started_ = !refusal_;
    }
    if (program_.WaitsForJar()) program_.Next();
    controller_->CloseWhereTheProgramHolds();
    for (const program::Told& told : program_.TakeTold()) {
        told_.push_back(told);
        if (told.kind != program::Told::Kind::kStageStarted) continue;
        decision.stages.emplace_back(program::StageName(told.stage));
        decision.ended = decision.ended || told.stage == program::Stage::kEnd;
    }
    decision.ended = decision.ended || refusal_.has_value();
    decision.openMs = program_.HoldsTheValveClosed() ? 0 : seen.lawOpenMs;
    return decision;
}

void EnterTheCharge(program::ProgramSettings& settings, const column::Charge& charge) {
    settings.chargeLitres = charge.litres;
    settings.chargeStrengthPercent = charge.strength * 100;
}

program::ProgramSettings DemoProgramSettings() {
    program::ProgramSettings settings;
    settings.chargeLitres = 1.5;
    settings.headsMl = 60;
    settings.headsRateMlH = 150;
    settings.probeStartMlH = 200;
    settings.tailsRateMlH = 300;
    settings.tailsEndMl = 200;
    return settings;
}

program::ProgramSettings SettingsForTheColumn(const column::ColumnSetup& setup) {
    constexpr double kUsualChargeLitres = 10;
    program::ProgramSettings settings =
        setup.charge.litres >= kUsualChargeLitres ? program::ProgramSettings{} : DemoProgramSettings();
    EnterTheCharge(settings, setup.charge);
    return settings;
}

}  // namespace otbor::sim
