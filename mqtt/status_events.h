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

// What a person beside the column must come back for. Each is an event entity of Home
// Assistant; all but the alarm are a problem of otbor appearing.
struct EventKind {
    std::string_view type;                     // the event's name and its entity's id
    std::string_view title;                    // the entity's name on the phone
    std::optional<std::string_view> problem;   // the problem kind that raises it
};

inline constexpr std::array kEventKinds = {
    EventKind{"alarm_reached", "Будильник: объём набран", std::nullopt},
    EventKind{"valve_fault", "Неисправность клапана", kValveProblem},
    EventKind{"dephlegmator_overheating", "Перегрев дефлегматора", kDephlegmatorOverheatingProblem},
    EventKind{"heater_cut", "Нагрев отключён", kHeaterCutProblem},
    EventKind{"jar_change", "Смените ёмкость", kJarChangeProblem},
    EventKind{"run_ended", "Прогон окончен", kRunEndedProblem},
    EventKind{"cooling_water", "Нет воды охлаждения", kCoolingWaterProblem},
};

struct StatusEvent {
    std::string type;
    QDateTime time;  // of the snapshot that first showed it
    std::string text;
    std::string detail;
};

// The events that happened between two snapshots, in the order of kEventKinds. Before
// the first snapshot nothing is known, so the first raises none: what is already so
// stands in the problem sensors.
std::vector<StatusEvent> EventsBetween(const std::optional<StatusSnapshot>& before,
                                       const StatusSnapshot& after);

}  // namespace otbor::mqtt
