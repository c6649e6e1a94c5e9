#include "mqtt/status_events.h"

#include <algorithm>

#include "controller/text_forms.h"

namespace otbor::mqtt {
namespace {

constexpr std::string_view kRed = "red";

const StatusProblem* FindProblem(const StatusSnapshot& snapshot, std::string_view kind) {
    const auto found = std::find_if(snapshot.problems.begin(), snapshot.problems.end(),
                                    [&](const StatusProblem& problem) { return problem.kind == kind; });
    return found == snapshot.problems.end() ? nullptr : &*found;
}

bool HasEventOfItsOwn(std::string_view kind) {
    return std::any_of(kEventKinds.begin(), kEventKinds.end(),
                       [&](const EventKind& event) { return event.problem == kind; });
}

StatusEvent AlarmEvent(const StatusSnapshot& snapshot) {
    const std::string volume = NumberText(snapshot.alarm.volumeMl.value_or(0));
    const std::string collected = NumberText(snapshot.alarm.collectedMl.value_or(0));
    return {"alarm_reached", snapshot.time, "Набран объём будильника: " + volume + " мл",
            "отобрано " + collected + " мл из " + volume + " мл будильника"};
}

void AddAppeared(const EventKind& kind, const StatusSnapshot& before, const StatusSnapshot& after,
                 std::vector<StatusEvent>& events) {
    for (const StatusProblem& problem : after.problems) {
        const bool ofKind = kind.source == EventSource::kProblem
                                ? problem.kind == *kind.problem
                                : problem.colour == kRed && !HasEventOfItsOwn(problem.kind);
        if (ofKind && FindProblem(before, problem.kind) == nullptr) {
            events.push_back({std::string(kind.type), after.time, problem.text, problem.detail});
        }
    }
}

}  // namespace

std::vector<StatusEvent> EventsBetween(const std::optional<StatusSnapshot>& before,
                                       const StatusSnapshot& after) {
    std::vector<StatusEvent> events;
    if (!before) return events;
    for (const EventKind& kind : kEventKinds) {
        switch (kind.source) {
        case EventSource::kAlarm:
            if (after.alarm.reached && !before->alarm.reached) events.push_back(AlarmEvent(after));
            break;
        case EventSource::kProblem:
        case EventSource::kOtherRedProblem:
            AddAppeared(kind, *before, after, events);
            break;
        case EventSource::kLost:
            break;
        }
    }
    return events;
}

StatusEvent EventsLost(std::size_t count, const QDateTime& time) {
    return {"events_lost", time, "Потеряно событий: " + std::to_string(count),
            "пока не было связи с брокером, накопилось слишком много событий; " + std::to_string(count) +
                " самых старых не отправлено"};
}

}  // namespace otbor::mqtt
