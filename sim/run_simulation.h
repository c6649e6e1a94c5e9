#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "column/scenarios.h"
#include "column/variants.h"
#include "logger/logger_clock.h"

namespace otbor::sim {

// The column a command runs: the scenario's, with the variant, the column file and the
// options applied, and the seed of its noise. The real-time run and the closed loop
// share it.
struct SimulatedColumn {
    const column::Scenario* scenario;
    const column::Variant* variant;
    column::ColumnSetup column;
    std::uint32_t seed = 1;
};

struct SimulationSettings : SimulatedColumn {
    std::filesystem::path w1Directory;
    // Where a barometer shows the model's pressure as the kernel's IIO devices do; none
    // without it.
    std::optional<std::filesystem::path> iioDirectory;
    std::filesystem::path valveTrace;
    // The heater output's trace: energised, the still may be heated. Without it the
    // heating is always permitted; with it, only once the trace energises the heater.
    std::optional<std::filesystem::path> heaterTrace;
    std::optional<std::filesystem::path> truthCsv;  // a row per period
    std::optional<std::filesystem::path> summary;   // rewritten whole every period
    // otbor's process log, whose stage events put new jars under the valve; without it
    // everything falls into one jar.
    std::optional<std::filesystem::path> log;
    // The cooling water's flow meter: its pulses on a gpio-sim line's folder, and its
    // flow file as otbor-logger --flow keeps it; neither without them.
    std::optional<std::filesystem::path> flowLine;
    std::optional<std::filesystem::path> flowFile;
    double pulsesPerLitre = 450;  // a YF-S201's
};

// Runs the column in real time until the clock says stop: the sensors convert every
// 750 ms into the w1 tree (the still's only when the column has one) and the barometer
// into the IIO tree, the valve and the heater follow their traces (a line that is not a
// trace line is named on stderr and skipped), a stage begun in otbor's log puts its jar
// under the valve, and once a period the truth goes to `truth` as a line (and to the
// truth CSV and the summary when they are asked for). The sensors and the barometer leave their trees at
// the end, so that nothing reads a column that no longer runs. The cooling water passes
// a flow meter, whose pulses and flow go where the settings say. Throws filesystem_error
// when a tree, a truth file, the flow meter's line or its file cannot be written.
void RunSimulation(const SimulationSettings& settings, logger::LoggerClock& clock, std::FILE* truth);

}  // namespace otbor::sim
