#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The program's own events in the process log, between its records: an overheating
// that starts or ends, the heater stopped, readings dropped at start and the like. So
// that the log explains every open time, each event is one line of its own:
//
//   #! <operating time> <kind> <text>
//
// The operating time is `La` as the window shows it at that moment ("0" before the first
// period), the kind one word of the list below, the text one line for the operator. No
// record begins with "#!" (a record begins with its operating time), and the writer
// moves an operator's note line that would begin so by one blank.

namespace otbor {

inline constexpr std::string_view kLogEventPrefix = "#!";

enum class LogEventKind {
    DephlegmatorOverheated,  // "overheat": the dephlegmator's average above its threshold
    DephlegmatorCooled,      // "overheat-end": at or below it again
    HeaterStopped,           // "heater-off": the heating permit withdrawn, the text says why
    HeaterPermitted,         // "heater-on": the operator gave the permit
    OldReadingsDropped,      // "old-readings": the sensor file's lines from before the start
    WarmUpWaitStarted,       // "warm-up-wait": the valve held closed while the column warms
    WarmUpWaitEnded,         // "warm-up-wait-end"
    PressureCorrection,      // "pressure-correction": the packing threshold's correction changed
    CoolingWaterStopped,     // "water-stopped": the cooling water's flow below its minimum
    CoolingWaterBack,        // "water-back": at or above it again
    HeaterHold,              // "heater-hold": the valve held closed, the heating not permitted
    HeaterHoldEnded,         // "heater-hold-end": permitted again and the packing warm again
    StoppedHung,             // "hung": the program hung and its guard stopped it, told at the next start
    Stage,                   // "stage": a stage of the run program began, "<name>: <why>"
    ProgramPaused,           // "program-pause": the run program paused, the text says why
    ProgramResumed,          // "program-resume"
    ProgramStopped,          // "program-stop": the operator gave the run up
    Other,                   // a kind this version does not know, written by a newer one
};

// The kind's word in the log; Other has none of its own.
std::string_view LogEventKindName(LogEventKind kind);

struct LogEvent {
    std::string operatingTime;  // as written: "0" or hh:mm:ss
    int secondsOfDay = 0;
    bool beforeFirstPeriod = false;
    LogEventKind kind = LogEventKind::Other;
    std::string kindName;  // the word as written
    std::string text;
    std::size_t recordsBefore = 0;  // filled in by the log's reader
};

// The event's line, ended by CR LF. A control character in `text` is written as a blank.
std::string LogEventLine(std::string_view operatingTime, LogEventKind kind, std::string_view text);

bool BeginsLikeLogEvent(std::string_view line);

// The event a line (without its line end) holds, when it holds a whole one.
std::optional<LogEvent> ReadLogEventLine(std::string_view line);

}  // namespace otbor
