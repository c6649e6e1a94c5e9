#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/log_event.h"

// Reads the process log back: the records that LogRecord writes and the events that
// LogEventLine writes, fed as bytes while the file grows.

namespace otbor {

// One record of the process log, its fields as numbers.
struct LogEntry {
    // Field 1: the operating time as shown, "0" before the first period. A 24-hour
    // clock: it starts again at 00:00:00 after 24 hours.
    std::string operatingTime;
    int secondsOfDay = 0;
    bool beforeFirstPeriod = false;  // written as "0": the program started afresh

    double dephlegmator = 0;           // T(1), °C
    double dephlegmatorThreshold = 0;  // T2(1), °C
    double packing = 0;                // T(2), °C
    double packingThreshold = 0;       // T2(2), °C
    double tolerance = 0;              // T2(3), °C
    std::optional<double> third;       // T3, °C; none before the first cycle
    double openTimePerCycle = 0;       // T2(0) × otkr, ms
    double cycleVolume = 0;            // mlcikl, ml
    double totalVolume = 0;            // ml, ml
    std::string note;                  // lines joined by "\n"

    // The averages as readings of the column. A record written before the program's
    // first cycle (no T3 yet) carries the window's starting or restored texts, such as
    // a fresh start's 55 °C, which are no readings; a channel without a valid reading
    // in its cycle is written as 0.
    std::optional<double> DephlegmatorReading() const { return ReadingOf(dephlegmator); }
    std::optional<double> PackingReading() const { return ReadingOf(packing); }

private:
    std::optional<double> ReadingOf(double average) const {
        return third && average != 0 ? std::optional(average) : std::nullopt;
    }
};

// Takes the log's bytes in pieces of any size and yields its records. A line is read
// only once its line end has arrived, so a record being written is never taken half.
//
// A line of the log is one of three things:
// - an event (storage/log_event.h), never part of a note; one the writer did not
//   finish (not ended by CR LF, or stopped at its kind's word) is a torn one, never
//   taken for the kind that a cut word may look like;
// - a record: the operating time in the first zone and each field in its own, reaching
//   the note's column, the note (its first line) holding only note text
//   (storage/note_text.h);
// - a line of the note of the record before it: it holds only note text, does not
//   begin like a record, and follows a record or another line of its note.
// Anything else is skipped and counted: lines before the first record, NUL bytes and
// control characters, a record cut short by a power cut (even within its first zone:
// a line that is nothing but an operating time or the beginning of one), and what
// follows a skipped line up to the next record.
class LogReader {
public:
    // Far beyond any note an operator types; bounds what a foreign file can make the
    // reader hold. A longer line (not counting its line end) is skipped and counted.
    static constexpr std::size_t kMaxLineLength = 1024 * 1024;

    void Feed(std::string_view bytes);

    // The file has ended: its last line, if it has no line end, is read now.
    void Finish();

    const std::vector<LogEntry>& Records() const { return records_; }
    const std::vector<LogEvent>& Events() const { return events_; }
    std::size_t SkippedLines() const { return skippedLines_; }

private:
    void TakeLine(std::string_view line, LineEnd end);
    void TakeEvent(std::string_view line, LineEnd end);
    void SkipLine();

    std::vector<LogEntry> records_;
    std::vector<LogEvent> events_;
    std::size_t skippedLines_ = 0;
    std::string pending_;          // the start of a line whose end has not arrived
    bool skippingLongLine_ = false;
    bool inNote_ = false;          // the next continuation line belongs to the last record
};

// The record that a line holds, when it holds one; `noteColumnReached` tells whether
// the line went on as far as the note's column.
struct RecordHead {
    LogEntry entry;
    bool noteColumnReached = false;
};
std::optional<RecordHead> ReadRecordHead(std::string_view line);

}  // namespace otbor
