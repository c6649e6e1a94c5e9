#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/operator_problems.h"
#include "devices/output_guard.h"
#include "devices/valve_output.h"

namespace otbor {

// The outputs otbor-guard writes closed should the program die: the valve's, with
// "auto" named as the port it found. Every further output the program drives (the
// heater's permit) is one more line here.
std::vector<std::string> GuardedPortSpecs(const Options& options, const ValveOutput& valve);

// A guard that could not be started leaves the valve open on a crash until the next
// start: the operator must know.
void ReportGuard(const OutputGuard& guard, OperatorProblems& problems);

}  // namespace otbor
