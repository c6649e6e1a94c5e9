#pragma once

#include <QStringList>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "common/command_line_text.h"
#include "controller/valve_fit.h"
#include "devices/valve_outputs.h"

namespace otbor {

// `otbor-calibrate --dir DIR --fit MS:ML:N ... [--force]`: fit and keep a calibration.
struct FitRequest {
    std::filesystem::path directory;
    std::vector<MeasuredPoint> points;
    bool force = false;
};

// `--show`: print the directory's calibration; `--remove`: remove it.
struct ShowRequest {
    std::filesystem::path directory;
};
struct RemoveRequest {
    std::filesystem::path directory;
};

// `--port PORT --open MS --pulses N [--dir DIR]`: give the valve N pulses of MS ms.
struct PulseRequest {
    PortSpec port;
    std::string portText;
    int openMs = 0;
    int pulses = 0;
    std::filesystem::path directory;  // locked, so that otbor cannot run there meanwhile
};

// No arguments, or --dir alone: the window that guides the operator through the
// calibration of the directory's valve.
struct GuideRequest {
    std::filesystem::path directory;
};

using CalibrateRequest =
    std::variant<FitRequest, ShowRequest, RemoveRequest, PulseRequest, GuideRequest, EarlyExit>;

// Reads the command line (without the program's name in front, as ArgumentsOf gives it
// with it). A directory not given is the working directory, as for otbor.
CalibrateRequest ParseCalibrateCommandLine(const QStringList& arguments);

}  // namespace otbor
