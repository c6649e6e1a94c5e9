#pragma once

#include <QStringList>

#include <filesystem>
#include <string>
#include <variant>

#include "common/command_line_text.h"
#include "logger/run_logger.h"
#include "logger/w1_devices.h"

namespace otbor::logger {

// What the logger is asked to do.
struct LoggerCommand {
    bool list = false;  // show the sensors found and end
    std::filesystem::path w1Directory = kDefaultW1Directory;
    LoggerSettings settings;  // for logging; the sensor file is the controller's default unless told
};

// Reads
//   otbor-logger --list [--w1-dir DIR]
//   otbor-logger --dephlegmator ID --packing ID [--third ID] [--sensor-file PATH]
//                [--interval SECONDS] [--w1-dir DIR]
// and --help, --version.
std::variant<LoggerCommand, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor::logger
