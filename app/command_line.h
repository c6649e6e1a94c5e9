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
    // The heater's permit: none (no heater wired to the computer) unless told otherwise;
    // only gpio, serial, trace and none.
    PortSpec heater{.kind = PortKind::kNone};
    std::string heaterText{"none"};
};

// Reads `otbor [--dir DIR] [--sensor-file PATH] [--port PORT] [--heater PORT] [--realtime]
// [--help] [--version]`. A "~" that starts the directory is the home directory, as from a shell.
// --realtime is accepted and changes nothing: the valve's timing thread asks for its
// real-time priority always, and scripts of older versions still pass it.
std::variant<Options, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor
