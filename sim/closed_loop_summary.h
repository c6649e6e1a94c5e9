#pragma once

#include <cstdint>
#include <string>

#include "sim/closed_loop.h"
#include "sim/fixed_rate_front.h"

namespace otbor::sim {

// A whole run of the controller on the column and the fixed-rate front of the same column.
struct ClosedLoopReport {
    ClosedLoopRun run;
    Front front;
};

ClosedLoopReport RunClosedLoopReport(const column::ColumnSetup& setup, std::uint32_t seed,
                                     const ControllerSetup& controller, TakeOffProgram* program = nullptr);

// The report in Russian, for the operator: every jar as a blend, the clean body (ml and
// the share of the charge's alcohol) and the end of the body, each stage's times, the
// front and where the run stands against it.
std::string ClosedLoopText(const ClosedLoopReport& report, const column::ColumnSetup& setup);

// The same as JSON:
//   {"jars": [{"name", "ml", "abv" (% by volume), "clean", "congeners": {"methanol",
//    "acetaldehyde", "ethyl_acetate", "isoamyl_alcohol": mg per litre of absolute
//    alcohol}}, …],
//    "clean_body_ml" (ClosedLoopRun::cleanBody), "hours" (the start to the end of the body),
//    "stages": [{"name", "start", "end" (hours)}, …],
//    "front": [{"rate_ml_h", "clean_body_ml", "hours"}, …]}
std::string ClosedLoopJson(const ClosedLoopReport& report, const column::ColumnSetup& setup);

}  // namespace otbor::sim
