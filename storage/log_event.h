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
    // Not written but read: a line the writer began as an event and never finished (a
    // power cut or a crash stopped it there), whose kind is not to be guessed from what
    // was left of it. The program stopped at it.
    Torn,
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

// The event's line, ended by CR LF, with a blank after the kind however short the text.
// A control character in `text` is written as a blank.
std::string LogEventLine(std::string_view operatingTime, LogEventKind kind, std::string_view text);

bool BeginsLikeLogEvent(std::string_view line);

// How a line of the log ended. The writer ends every line with CR LF; a line it could
// not finish is ended by the next write with LF alone (storage/durable_directory.h), and
// the last line of a file being written may have no end yet.
enum class LineEnd { CrLf, Cut };

// The event a line (without its line end) holds, when it begins as one. A whole event is
// ended by CR LF and has its kind followed by a blank. A line cut short (`end` is Cut),
// or one ended by CR LF that stops at its kind's word (older versions ended a cut line
// so), is a Torn event, with its operating time when that was written whole (else the
// time is empty). Anything else is none.
std::optional<LogEvent> ReadLogEventLine(std::string_view line, LineEnd end = LineEnd::CrLf);

}  // namespace otbor
