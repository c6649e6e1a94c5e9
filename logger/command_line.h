#pragma once

#include <QStringList>

#include <filesystem>
#include <string>
#include <variant>

#include "common/command_line_text.h"
#include "logger/iio_barometers.h"
#include "logger/run_logger.h"
#include "logger/w1_devices.h"

namespace otbor::logger {

// What the logger is asked to do.
struct LoggerCommand {
    bool list = false;  // show the sensors found and end
    std::filesystem::path w1Directory = kDefaultW1Directory;
    std::filesystem::path iioDirectory = kDefaultIioDirectory;
    std::string barometer;  // a part's name or a device folder; empty: the first one found
    LoggerSettings settings;  // for logging; the sensor file is the controller's default unless told
};

// Reads
//   otbor-logger --list [--w1-dir DIR] [--iio-dir DIR]
//   otbor-logger --dephlegmator ID --packing ID [--third ID] [--sensor-file PATH]
//                [--interval SECONDS] [--w1-dir DIR] [--barometer NAME|PATH] [--iio-dir DIR]
//                [--flow CHIP:LINE --pulses-per-litre N]
// and --help, --version.
std::variant<LoggerCommand, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor::logger
