#pragma once

#include <QStringList>

#include <filesystem>
#include <string>
#include <variant>

#include "common/command_line_text.h"
#include "devices/valve_outputs.h"

namespace otbor {

struct Options {
    std::filesystem::path directory = ".";  // where the state file, the log and the sound live
    std::filesystem::path sensorFile;
    PortSpec port;  // auto unless told otherwise
    std::string portText{kDefaultPortSpec};  // as typed, for the messages that name it
    bool realtime = false;  // ask for a real-time priority for the event-loop thread
};

// Reads `otbor [--dir DIR] [--sensor-file PATH] [--port PORT] [--realtime] [--help]
// [--version]`. A "~" that starts the directory is the home directory, as from a shell.
std::variant<Options, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor
