#pragma once

#include <optional>
#include <string>

#include "logger/run_logger.h"
#include "logger/w1_devices.h"

namespace otbor::logger {

// The 1-wire directory cannot be listed, in one Russian line with a hint at the cause.
std::string W1DirectoryProblem(const W1Devices& devices, int errorNumber);

// What keeps the logger from starting, as one Russian line: a missing 1-wire directory,
// a probe that is not there (naming the sensors that are), a sensor file that cannot be
// written. Nothing when it can start.
std::optional<std::string> StartProblem(const LoggerSettings& settings, const W1Devices& devices);

}  // namespace otbor::logger
