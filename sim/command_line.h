#pragma once

#include <QStringList>

#include <variant>

#include "common/command_line_text.h"
#include "sim/run_simulation.h"

namespace otbor::sim {

// Reads
//   otbor-sim --w1-dir DIR --valve-trace FILE [--iio-dir DIR] [--heater-trace FILE]
//             [--truth-csv FILE] [--summary FILE] [--scenario NAME] [--seed N]
//             [--flow-file FILE] [--flow-line DIR] [--pulses-per-litre N]
// and --help, --version.
std::variant<SimulationSettings, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor::sim
