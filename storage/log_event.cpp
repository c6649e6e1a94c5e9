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

// The next blank-ended word of `rest`, taken off its front with the blank.
std::string_view TakeWord(std::string_view& rest) {
    const std::size_t blank = std::min(rest.find(' '), rest.size());
    const std::string_view word = rest.substr(0, blank);
    rest.remove_prefix(std::min(blank + 1, rest.size()));
    return word;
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

std::optional<LogEvent> ReadLogEventLine(std::string_view line) {
    if (!line.starts_with(std::string(kLogEventPrefix) + " ") || !IsNoteLine(line))
        return std::nullopt;
    std::string_view rest = line.substr(kLogEventPrefix.size() + 1);
    LogEvent event;
    event.operatingTime = std::string(TakeWord(rest));
    event.beforeFirstPeriod = event.operatingTime == "0";
    if (!event.beforeFirstPeriod) {
        const std::optional<int> seconds = ClockSeconds(event.operatingTime);
        if (!seconds) return std::nullopt;
        event.secondsOfDay = *seconds;
    }
    event.kindName = std::string(TakeWord(rest));
    if (!IsKindName(event.kindName)) return std::nullopt;
    event.kind = KindOfName(event.kindName);
    event.text = std::string(rest);
    return event;
}

}  // namespace otbor
