#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "controller/valve_fit.h"
#include "controller/valve_flow.h"

namespace otbor {

// The take-off valve's calibration, kept in the data directory beside the state file.
inline constexpr const char* kCalibrationFileName = "valve-calibration.txt";

// The flow fitted and the measurements it was fitted to.
struct Calibration {
    ValveFlow flow;
    std::vector<MeasuredPoint> points;

    bool operator==(const Calibration&) const = default;
};

// What a directory holds: no calibration file, a calibration, or a file that could
// not be read or is damaged (then `problem` says why, in Russian).
struct StoredCalibration {
    std::optional<Calibration> calibration;
    std::string problem;

    bool Absent() const { return !calibration && problem.empty(); }
};

// The file's text, lines of a keyword and its numbers:
//   flow-ml-per-ms 0.0009
//   dead-time-ms 60
//   point 150 81 1000        (open time in ms, millilitres, pulses; any number of lines)
// A line beginning with "#" is a comment. Numbers are written so that they read back
// exactly.
std::string CalibrationText(const Calibration& calibration);

StoredCalibration ReadCalibration(const std::filesystem::path& directory);

// Replaces the directory's calibration as the state file is replaced: at every moment
// the file is the old or the new complete one.
std::error_code WriteCalibration(const std::filesystem::path& directory,
                                 const Calibration& calibration);

// Removes it; an error, no_such_file_or_directory among others, when that fails.
std::error_code RemoveCalibration(const std::filesystem::path& directory);

}  // namespace otbor
