#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

#include "column/column_model.h"
#include "controller/control_state.h"
#include "controller/valve_flow.h"

namespace otbor::testing {

// One period of a closed-loop run.
struct LoopPeriod {
    column::ModelTime time;
    column::Phase phase;
    column::Temperatures truth;  // at the period's end
    int pulseMs;                 // the pulse the controller gave in it
    bool cycleBoundary;
    double dephlegmatorAverage;  // T(1) and T(2) as the controller last judged them
    double packingAverage;
    double collectedMl;         // all taken off so far, at the period's end
    double separableMlPerHour;  // what the column separates now
};

struct ClosedLoopRun {
    std::vector<LoopPeriod> periods;
    column::ColumnTruth truth;
    ControlState state;  // the controller's at the end
};

// The controller's own tick on a fake clock against the column from `setup`, with the
// default setpoints, until the tails have lasted half an hour (or `limit` has passed).
// The sensor file passes through `scratch`. The controller counts with `flow`, and with
// `correctForPressure` corrects its packing threshold from the column's pressure.
ClosedLoopRun RunColumnThroughTheTails(const column::ColumnSetup& setup, std::uint32_t seed,
                                       const std::filesystem::path& scratch,
                                       std::chrono::hours limit = std::chrono::hours(12),
                                       const ValveFlow& flow = {}, bool correctForPressure = false);

}  // namespace otbor::testing
