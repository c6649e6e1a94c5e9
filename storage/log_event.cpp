#include "storage/log_event.h"

#include <algorithm>
#include <array>
#include <utility>

#include "storage/note_text.h"
#include "storage/operating_time.h"

namespace otbor {
namespace {

constexpr std::array<std::pair<LogEventKind, std::string_view>, 17> kKindNames = {{
    {LogEventKind::DephlegmatorOverheated, "overheat"},
    {LogEventKind::DephlegmatorCooled, "overheat-end"},
    {LogEventKind::HeaterStopped, "heater-off"},
    {LogEventKind::HeaterPermitted, "heater-on"},
    {LogEventKind::OldReadingsDropped, "old-readings"},
    {LogEventKind::WarmUpWaitStarted, "warm-up-wait"},
    {LogEventKind::WarmUpWaitEnded, "warm-up-wait-end"},
    {LogEventKind::PressureCorrection, "pressure-correction"},
    {LogEventKind::CoolingWaterStopped, "water-stopped"},
    {LogEventKind::CoolingWaterBack, "water-back"},
    {LogEventKind::HeaterHold, "heater-hold"},
    {LogEventKind::HeaterHoldEnded, "heater-hold-end"},
    {LogEventKind::StoppedHung, "hung"},
    {LogEventKind::Stage, "stage"},
    {LogEventKind::ProgramPaused, "program-pause"},
    {LogEventKind::ProgramResumed, "program-resume"},
    {LogEventKind::ProgramStopped, "program-stop"},
}};

LogEventKind KindOfName(std::string_view name) {
    const auto* found = std::find_if(kKindNames.begin(), kKindNames.end(),
                                     [&](const auto& entry) { return entry.second == name; });
    return found == kKindNames.end() ? LogEventKind::Other : found->first;
}

// A kind's word: lower-case Latin letters and hyphens, so that a newer version's kinds
// still read as events.
bool IsKindName(std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '-';
    });
}

// The next word of `rest`, taken off its front with the blank after it; `ended` tells
// whether a blank ended it, or the line did.
struct Word {
    std::string_view text;
    bool ended;
};
Word TakeWord(std::string_view& rest) {
    const std::size_t blank = rest.find(' ');
    const Word word{rest.substr(0, blank), blank != std::string_view::npos};
    rest.remove_prefix(word.ended ? blank + 1 : rest.size());
    return word;
}

// Sets the event's operating time from `word`, when it is one.
bool TakeOperatingTime(LogEvent& event, std::string_view word) {
    const bool beforeFirstPeriod = word == "0";
    const std::optional<int> seconds = beforeFirstPeriod ? std::optional(0) : ClockSeconds(word);
    if (!seconds) return false;
    event.operatingTime = std::string(word);
    event.beforeFirstPeriod = beforeFirstPeriod;
    event.secondsOfDay = *seconds;
    return true;
}

// What is left of an event line the writer did not finish: its operating time, when
// that was written whole, and the rest as it stands.
LogEvent TornEvent(std::string_view line) {
    LogEvent event;
    event.kind = LogEventKind::Torn;
    std::string_view rest = line;
    const Word time = TakeWord(rest);
    event.text = std::string(time.ended && TakeOperatingTime(event, time.text) ? rest : line);
    return event;
}

}  // namespace

std::string_view LogEventKindName(LogEventKind kind) {
    const auto* found = std::find_if(kKindNames.begin(), kKindNames.end(),
                                     [&](const auto& entry) { return entry.first == kind; });
    return found == kKindNames.end() ? std::string_view() : found->second;
}

std::string LogEventLine(std::string_view operatingTime, LogEventKind kind, std::string_view text) {
    std::string line(kLogEventPrefix);
    line.append(" ").append(operatingTime).append(" ").append(LogEventKindName(kind));
    return line.append(" ").append(AsNoteLine(text)).append("\r\n");
}

bool BeginsLikeLogEvent(std::string_view line) { return line.starts_with(kLogEventPrefix); }

std::optional<LogEvent> ReadLogEventLine(std::string_view line, LineEnd end) {
    if (!BeginsLikeLogEvent(line)) return std::nullopt;
    std::string_view rest = line.substr(kLogEventPrefix.size());
    const bool blank = rest.starts_with(' ');
    if (blank) rest.remove_prefix(1);
    if (end == LineEnd::Cut) return TornEvent(rest);
    if (!blank) return std::nullopt;

    const std::string_view whole = rest;
    LogEvent event;
    if (!IsNoteLine(line) || !TakeOperatingTime(event, TakeWord(rest).text)) return std::nullopt;
    const Word kind = TakeWord(rest);
    if (!IsKindName(kind.text)) return std::nullopt;
    // The writer puts a blank after every kind: a line that stops at its kind's word
    // may have been cut inside it ("warm-up-wait" of "warm-up-wait-end").
    if (!kind.ended) return TornEvent(whole);
    event.kindName = std::string(kind.text);
    event.kind = KindOfName(event.kindName);
    event.text = std::string(rest);
    return event;
}

}  // namespace otbor
