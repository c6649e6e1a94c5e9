#pragma once

#include <QStringList>

#include <variant>

#include "common/command_line_text.h"
#include "sim/run_simulation.h"

namespace otbor::sim {

// What --closed-loop runs: the controller's own code against the column on a fake clock.
struct ClosedLoopSettings : SimulatedColumn {
    std::optional<std::filesystem::path> directory;    // otbor's files; the defaults without it
    std::optional<std::filesystem::path> summaryJson;  // the report as JSON as well
    bool program = false;  // the run program decides the take-off, not the law alone
};

// What --program-settings writes: the run program's settings for this column into
// otbor's directory, once, so that the demo's operator need not type them.
struct ProgramSettingsWrite {
    std::filesystem::path directory;
    column::ColumnSetup column;
};

// Reads
//   otbor-sim --w1-dir DIR --valve-trace FILE [--iio-dir DIR] [--heater-trace FILE]
//             [--truth-csv FILE] [--summary FILE] [--log FILE] [--flow-file FILE]
//             [--flow-line DIR] [--pulses-per-litre N] [column…]
//   otbor-sim --closed-loop [--program] [--dir DIR] [--summary-json FILE] [column…]
//   otbor-sim --program-settings DIR [column…]
// where column is [--scenario NAME] [--variant NAME] [--column FILE] [--seed N] and the
// column's own options; and --help, --version.
std::variant<SimulationSettings, ClosedLoopSettings, ProgramSettingsWrite, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor::sim
