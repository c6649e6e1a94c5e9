#include "mqtt/status_events.h"

#include <algorithm>

#include "controller/text_forms.h"

namespace otbor::mqtt {
namespace {

const StatusProblem* FindProblem(const StatusSnapshot& snapshot, std::string_view kind) {
    const auto found = std::find_if(snapshot.problems.begin(), snapshot.problems.end(),
                                    [&](const StatusProblem& problem) { return problem.kind == kind; });
    return found == snapshot.problems.end() ? nullptr : &*found;
}

StatusEvent AlarmEvent(const StatusSnapshot& snapshot) {
    const std::string volume = NumberText(snapshot.alarm.volumeMl.value_or(0));
    const std::string collected = NumberText(snapshot.alarm.collectedMl.value_or(0));
    return {"alarm_reached", snapshot.time, "Набран объём будильника: " + volume + " мл",
            "отобрано " + collected + " мл из " + volume + " мл будильника"};
}

}  // namespace

std::vector<StatusEvent> EventsBetween(const std::optional<StatusSnapshot>& before,
                                       const StatusSnapshot& after) {
    std::vector<StatusEvent> events;
    if (!before) return events;
    for (const EventKind& kind : kEventKinds) {
        if (!kind.problem) {
            if (after.alarm.reached && !before->alarm.reached) events.push_back(AlarmEvent(after));
            continue;
        }
        const StatusProblem* problem = FindProblem(after, *kind.problem);
        if (problem != nullptr && FindProblem(*before, *kind.problem) == nullptr) {
            events.push_back({std::string(kind.type), after.time, problem->text, problem->detail});
        }
    }
    return events;
}

}  // namespace otbor::mqtt
