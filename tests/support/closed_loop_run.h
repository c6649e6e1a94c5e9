#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "column/column_model.h"
#include "controller/control_state.h"
#include "controller/valve_flow.h"
#include "sim/closed_loop.h"

namespace otbor::testing {

// One period of a closed-loop run.
struct LoopPeriod {
    column::ModelTime start;  // the tick's time
    column::ModelTime time;   // the period's end
    column::Phase phase;
    column::Temperatures truth;  // at the period's end
    int pulseMs;                 // the pulse the controller gave in it
    bool cycleBoundary;
    double dephlegmatorAverage;  // T(1) and T(2) as the controller last judged them
    double packingAverage;
    double collectedMl;         // all taken off so far, at the period's end
    double countedMl;           // what the controller counted so far (`ml`)
    double separableMlPerHour;  // what the column separates now
};

// How the controller runs: the valve's flow it counts with, «Ждать прогрева колонны»,
// and its packing threshold corrected from the column's pressure.
struct LoopSettings {
    ValveFlow flow{};
    bool waitForWarmUp = false;
    bool correctForPressure = false;
};

struct ClosedLoopRun {
    std::vector<LoopPeriod> periods;
    std::vector<sim::StageTime> stages;  // as the program named them, or the column's phases
    column::ColumnTruth truth;
    ControlState state;  // the controller's at the end
    // The boundary that raised the overheating alarm, and the one that withdrew the
    // heater's permit (only with a heater wired).
    std::optional<column::ModelTime> overheatToldAt;
    std::optional<column::ModelTime> heaterWithdrawnAt;
    // The first look at a wired flow meter that found the cooling water stopped.
    std::optional<column::ModelTime> waterStoppedAt;
};

// The controller's own tick on a fake clock against the column from `setup`, with the
// default setpoints, until the tails have lasted half an hour (or `limit` has passed):
// otbor-sim's closed loop, every period recorded.
ClosedLoopRun RunColumnThroughTheTails(const column::ColumnSetup& setup, std::uint32_t seed,
                                       std::chrono::hours limit = std::chrono::hours(12),
                                       const LoopSettings& settings = {});

// The same for at most `length` of the column's time, with a heater output wired (its
// permit given at the start) or none, and a flow meter on the cooling water or none.
ClosedLoopRun RunColumnFor(const column::ColumnSetup& setup, std::uint32_t seed, column::ModelTime length,
                           bool heaterWired, bool flowMeterWired = false);

// The same until `after` has passed since the setup's cooling failure ended, wherever
// the column's take-off put the failure (at most 12 hours).
ClosedLoopRun RunColumnPastItsCoolingFailure(const column::ColumnSetup& setup, std::uint32_t seed,
                                             column::ModelTime after, bool heaterWired, bool flowMeterWired = false);

// The same with `program` deciding the take-off, the controller as `controller` sets it
// up, until the program ends the run or `limit` has passed.
ClosedLoopRun RunColumnWithProgram(const column::ColumnSetup& setup, std::uint32_t seed,
                                   const sim::ControllerSetup& controller, sim::TakeOffProgram& program,
                                   column::ModelTime limit);

// One period of `controller` against `column`, recorded.
LoopPeriod RunPeriod(sim::FastController& controller, column::ColumnModel& column);

// The periods in which the controller gave a pulse.
long PulsedPeriods(const ClosedLoopRun& run);

// What rounding `ml` to two decimals after every period can add up to over `periods`
// periods with a pulse (a period without one adds an exact 0): half a hundredth each.
inline double RoundingBound(long periods) { return static_cast<double>(periods) * 0.005; }

}  // namespace otbor::testing
