#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The status file: what otbor shows, written for the programs that pass it on (otbor-mqtt).
// otbor replaces it whole, so a reader never meets half of it; docs/en/status-file-and-mqtt.md gives its schema.
namespace otbor {

inline constexpr const char* kStatusFileName = "status.json";

// One of the operator's problems as the window's strip shows it.
struct StatusProblem {
    std::string kind;    // one of the names of common/problem_kind_names.h
    std::string colour;  // "red" where take-off or its record is at risk, "yellow" otherwise
    std::string text;    // the short line
    std::string detail;  // the whole sentence
};

struct StatusAlarm {
    bool on = false;                    // the operator switched the alarm on
    bool reached = false;               // on, and the volume collected has reached its volume
    std::optional<double> volumeMl;     // the alarm volume
    std::optional<double> collectedMl;  // collected toward it
    std::string timeLeft;               // "hh:mm:ss" as the window shows it; "99:99:99": no estimate
};

// The run program's run, while one is started.
struct StatusProgram {
    std::string stage;           // «Тело», as the window names it
    bool paused = false;
    bool waitingForJar = false;  // a jar change waits for the operator
    double stageSeconds = 0;     // the time in the stage
    std::string ends;            // what ends the stage, as the window says it
    std::string progress;        // how far it has come
    std::string jar;             // the jar under the valve: «головы», «тело», «хвосты»; empty for none
    double headsMl = 0, bodyMl = 0, tailsMl = 0;

    bool operator==(const StatusProgram&) const = default;
};

// A read-out whose text is not a number (a damaged state file) is absent.
struct StatusSnapshot {
    std::string version;  // of the program that wrote it
    QDateTime time;       // when it was written, to the millisecond
    bool running = true;  // false in the last snapshot of a program that ended
    int periodMs = 2500;  // how often the snapshot is written at least

    std::optional<double> dephlegmatorC, packingC;
    std::optional<double> dephlegmatorThresholdC, packingThresholdC, toleranceC;
    std::optional<double> openTimeMs, cyclePeriods, periodInCycle;
    std::optional<double> volumeMl, cycleVolumeMl, rateMlH, averageRateMlH;
    StatusAlarm alarm;
    std::vector<StatusProblem> problems;  // the most urgent first

    // Present only where the installation has them.
    std::optional<bool> dephlegmatorOverheated;  // otbor watches the dephlegmator for overheating
    std::optional<bool> heaterPermitted;         // otbor drives a heater permit output
    std::optional<double> pressureHpa;           // a barometer is read
    std::optional<StatusProgram> program;        // a run program's run is started
};

QByteArray StatusJson(const StatusSnapshot& snapshot);

// The snapshot in `json`, or nullopt when it is not a status file this program can read.
std::optional<StatusSnapshot> ReadStatusJson(const QByteArray& json);

// Replaces the status file in `directory` through a temporary file and a rename
// (common/file_replacement.h), without waiting for the disk: the file only reports, and
// a lost one is written again within a period. Empty when it was written; otherwise why
// not, one Russian sentence.
std::optional<std::string> WriteStatusFile(const std::filesystem::path& directory,
                                           const StatusSnapshot& snapshot);

// Far more than a snapshot with every problem the window can show; a file beyond it is
// not read.
inline constexpr std::size_t kStatusFileBound = 256 * 1024;

// The status file in `directory`, or nullopt while there is none that can be read. When
// one is there but not read (a pipe, a device, a folder, beyond its bound, unreadable),
// `refusal`, when given, says why, in Russian; it is empty otherwise.
std::optional<StatusSnapshot> ReadStatusFile(const std::filesystem::path& directory,
                                             std::string* refusal = nullptr);

}  // namespace otbor
