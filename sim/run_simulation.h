#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "column/scenarios.h"
#include "logger/logger_clock.h"

namespace otbor::sim {

struct SimulationSettings {
    std::filesystem::path w1Directory;
    std::filesystem::path valveTrace;
    const column::Scenario* scenario;
    std::uint32_t seed = 1;
};

// Runs the column in real time until the clock says stop: the sensors convert every
// 750 ms into the w1 tree, the valve follows the trace (a line that is not a trace
// line is named on stderr and skipped), and once a period the truth goes to `truth`
// as a line. The sensors leave the tree at the end, so that nothing
// reads a column that no longer runs. Throws filesystem_error when the tree cannot be
// written.
void RunSimulation(const SimulationSettings& settings, logger::LoggerClock& clock, std::FILE* truth);

}  // namespace otbor::sim
