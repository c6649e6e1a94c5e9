#include "storage/log_reader.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "controller/text_forms.h"
#include "storage/log_event.h"
#include "storage/log_record.h"
#include "storage/note_text.h"
#include "storage/operating_time.h"

namespace otbor {
namespace {

constexpr std::size_t kHeadFieldCount = 10;  // the note, the eleventh, runs to the line's end
constexpr std::size_t kThirdReadingField = 6;  // 0-based; empty before the first cycle

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A line ends in CR LF when whole; its CR may arrive before its LF.
LineEnd EndOf(std::string_view line) { return line.ends_with('\r') ? LineEnd::CrLf : LineEnd::Cut; }

std::string_view WithoutCarriageReturn(std::string_view line) {
    if (EndOf(line) == LineEnd::CrLf) line.remove_suffix(1);
    return line;
}

// The beginning of a record, whether or not the rest of it is whole: the first zone holds
// an operating time and blanks, and the line goes on (if it does) with a number. A line
// cut short by the end of the line may end anywhere in that, even inside the time.
bool BeginsLikeRecord(std::string_view line) {
    const std::size_t timeEnd = std::min(line.find(' '), line.size());
    const bool cutInsideTime = timeEnd == line.size();
    if (!HasOperatingTimeShape(line.substr(0, timeEnd), cutInsideTime)) return false;
    const std::string_view zone = line.substr(0, kLogZoneWidth);
    if (zone.find_first_not_of(' ', timeEnd) != std::string_view::npos) return false;
    if (line.size() <= kLogZoneWidth) return true;
    const char c = line[kLogZoneWidth];
    return IsDigit(c) || c == '-';
}

}  // namespace

std::optional<RecordHead> ReadRecordHead(std::string_view line) {
    // Every field starts at the first zone after the end of the one before it: a field
    // longer than its zone pushes the rest along, as the writer does.
    std::array<std::string_view, kHeadFieldCount> fields;
    std::size_t start = 0;
    for (std::string_view& field : fields) {
        if (start > line.size()) return std::nullopt;
        const std::size_t end = std::min(line.find(' ', start), line.size());
        field = line.substr(start, end - start);
        const std::size_t next = (end / kLogZoneWidth + 1) * kLogZoneWidth;
        if (line.substr(end, next - end).find_first_not_of(' ') != std::string_view::npos)
            return std::nullopt;
        start = next;
    }

    RecordHead head;
    LogEntry& entry = head.entry;
    entry.operatingTime = std::string(fields[0]);
    entry.beforeFirstPeriod = fields[0] == "0";
    if (!entry.beforeFirstPeriod) {
        const std::optional<int> seconds = ClockSeconds(fields[0]);
        if (!seconds) return std::nullopt;
        entry.secondsOfDay = *seconds;
    }

    std::array<std::optional<double>, kHeadFieldCount> numbers;
    for (std::size_t i = 1; i < kHeadFieldCount; ++i) {
        numbers[i] = PlainNumber(fields[i]);
        const bool mayBeEmpty = i == kThirdReadingField && fields[i].empty();
        if (!numbers[i] && !mayBeEmpty) return std::nullopt;
    }
    entry.dephlegmator = *numbers[1];
    entry.dephlegmatorThreshold = *numbers[2];
    entry.packing = *numbers[3];
    entry.packingThreshold = *numbers[4];
    entry.tolerance = *numbers[5];
    entry.third = numbers[6];
    entry.openTimePerCycle = *numbers[7];
    entry.cycleVolume = *numbers[8];
    entry.totalVolume = *numbers[9];

    head.noteColumnReached = start <= line.size();
    if (head.noteColumnReached) entry.note = std::string(line.substr(start));
    return head;
}

// The CR of a line's CR LF is not part of the line, but it may arrive before its LF.
void LogReader::Feed(std::string_view bytes) {
    constexpr std::size_t kMaxHeld = kMaxLineLength + 1;
    while (!bytes.empty()) {
        const std::size_t lineEnd = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lineEnd);
        if (skippingLongLine_) {
            skippingLongLine_ = lineEnd == std::string_view::npos;
        } else if (pending_.size() + piece.size() > kMaxHeld) {
            pending_.clear();
            SkipLine();
            skippingLongLine_ = lineEnd == std::string_view::npos;
        } else if (lineEnd == std::string_view::npos) {
            pending_ += piece;
        } else if (pending_.empty()) {
            TakeLine(WithoutCarriageReturn(piece), EndOf(piece));
        } else {
            pending_ += piece;
            TakeLine(WithoutCarriageReturn(pending_), EndOf(pending_));
            pending_.clear();
        }
        if (lineEnd == std::string_view::npos) break;
        bytes.remove_prefix(lineEnd + 1);
    }
}

void LogReader::Finish() {
    skippingLongLine_ = false;
    if (pending_.empty()) return;
    TakeLine(WithoutCarriageReturn(pending_), EndOf(pending_));
    pending_.clear();
}

// A record, or a line of the note of the record before it; anything else is skipped.
// Every record the writer makes reaches the note's column: a line that stops short of
// it was cut by a power cut, inside the total volume perhaps, and its numbers would
// read smaller than they were. The next save's line end does not make it whole.
void LogReader::TakeLine(std::string_view line, LineEnd end) {
    if (line.size() > kMaxLineLength) return SkipLine();
    if (BeginsLikeLogEvent(line)) return TakeEvent(line, end);
    if (std::optional<RecordHead> head = ReadRecordHead(line)) {
        if (!head->noteColumnReached || !IsNoteLine(head->entry.note)) return SkipLine();
        records_.push_back(std::move(head->entry));
        inNote_ = true;
    } else if (inNote_ && !BeginsLikeRecord(line) && IsNoteLine(line)) {
        records_.back().note.append("\n").append(line);
    } else {
        SkipLine();
    }
}

// An event stands between records and ends the note before it.
void LogReader::TakeEvent(std::string_view line, LineEnd end) {
    std::optional<LogEvent> event = ReadLogEventLine(line, end);
    if (!event) return SkipLine();
    event->recordsBefore = records_.size();
    events_.push_back(std::move(*event));
    inNote_ = false;
}

void LogReader::SkipLine() {
    ++skippedLines_;
    inNote_ = false;
}

}  // namespace otbor
