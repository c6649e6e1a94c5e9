#pragma once

#include <QDateTime>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/problem_kind_names.h"
#include "common/status_file.h"

namespace otbor::mqtt {

// What raises an event.
enum class EventSource {
    kAlarm,            // the alarm's volume reached
    kProblem,          // the problem kind `problem` appears
    kOtherRedProblem,  // any other red problem appears
    kLost,             // events of an outage were dropped, the oldest first
};

// What a person beside the column must come back for. Each is an event entity of Home
// Assistant.
struct EventKind {
    std::string_view type;   // the event's name and its entity's id
    std::string_view title;  // the entity's name on the phone
    EventSource source;
    std::optional<std::string_view> problem = std::nullopt;
};

inline constexpr std::array kEventKinds = {
    EventKind{"alarm_reached", "Событие: объём будильника набран", EventSource::kAlarm},
    EventKind{"valve_fault", "Событие: клапан не управляется", EventSource::kProblem, kValveProblem},
    EventKind{"dephlegmator_overheating", "Событие: перегрев дефлегматора", EventSource::kProblem,
              kDephlegmatorOverheatingProblem},
    EventKind{"heater_cut", "Событие: нагрев выключен", EventSource::kProblem, kHeaterCutProblem},
    EventKind{"jar_change", "Событие: смените ёмкость", EventSource::kProblem, kJarChangeProblem},
    EventKind{"run_ended", "Событие: прогон окончен", EventSource::kProblem, kRunEndedProblem},
    EventKind{"cooling_water", "Событие: нет воды охлаждения", EventSource::kProblem, kCoolingWaterProblem},
    EventKind{"red_problem", "Событие: другая красная проблема", EventSource::kOtherRedProblem},
    EventKind{"events_lost", "Событие: события потеряны", EventSource::kLost},
};

struct StatusEvent {
    std::string type;
    QDateTime time;  // of the snapshot or log line that first showed it
    std::string text;
    std::string detail;
};

// The events that happened between two snapshots, in the order of kEventKinds. Before
// the first snapshot nothing is known, so the first raises none: what is already so
// stands in the problem sensors.
std::vector<StatusEvent> EventsBetween(const std::optional<StatusSnapshot>& before,
                                       const StatusSnapshot& after);

// The event that stands for `count` events dropped while the broker was away.
StatusEvent EventsLost(std::size_t count, const QDateTime& time);

}  // namespace otbor::mqtt
