#pragma once

#include <QStringList>

#include <filesystem>
#include <string>
#include <variant>

#include "devices/valve_outputs.h"

namespace otbor {

struct Options {
    std::filesystem::path sensorFile;
    PortSpec port;  // auto unless told otherwise
    std::string portText{kDefaultPortSpec};  // as typed, for the messages that name it
    bool realtime = false;  // ask for a real-time priority for the event-loop thread
};

// What the program is asked to do before it opens its window: run with the
// options, or print a text (help, version or an error) and exit with a status.
struct EarlyExit {
    std::string text;
    int status;
};

// Reads `otbor [--sensor-file PATH] [--port PORT] [--realtime] [--help] [--version]`.
std::variant<Options, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor
