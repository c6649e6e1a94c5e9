// Which changes between two status snapshots are events a person must come back for.

#include <gtest/gtest.h>

#include "mqtt/status_events.h"

namespace {

using namespace otbor;
using namespace otbor::mqtt;

// "sleep" and "slept" are yellow, as otbor shows them; the others red.
StatusSnapshot WithProblems(std::vector<std::string> kinds, bool alarmReached = false) {
    StatusSnapshot snapshot;
    snapshot.time = QDateTime::currentDateTimeUtc();
    for (const std::string& kind : kinds) {
        const char* colour = kind == "sleep" || kind == "slept" ? "yellow" : "red";
        snapshot.problems.push_back({kind, colour, kind + " text", kind + " detail"});
    }
    snapshot.alarm = {true, alarmReached, 500, alarmReached ? 500 : 100, "00:10:00"};
    return snapshot;
}

std::vector<std::string> TypesOf(const std::vector<StatusEvent>& events) {
    std::vector<std::string> types;
    for (const StatusEvent& event : events) types.push_back(event.type);
    return types;
}

TEST(StatusEvents, OnlyWhatAppearsIsAnEvent) {
    struct Case {
        const char* name;
        std::optional<StatusSnapshot> before;
        StatusSnapshot after;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"the first snapshot tells what is so, not what happened", std::nullopt,
         WithProblems({"valve"}, true), {}},
        {"a valve fault appears", WithProblems({}), WithProblems({"valve", "sleep"}), {"valve_fault"}},
        {"a fault that stays is no new event", WithProblems({"valve"}), WithProblems({"valve"}), {}},
        {"a fault that goes is no event", WithProblems({"valve"}), WithProblems({}), {}},
        {"the alarm volume reached", WithProblems({}), WithProblems({}, true), {"alarm_reached"}},
        {"the alarm still reached", WithProblems({}, true), WithProblems({}, true), {}},
        {"the kinds to come light up by their names", WithProblems({}),
         WithProblems({"heater_cut", "dephlegmator_overheating"}), {"dephlegmator_overheating", "heater_cut"}},
        {"the cooling water's stop", WithProblems({"cooling_water_stale"}),
         WithProblems({"heater_cut", "cooling_water"}), {"heater_cut", "cooling_water"}},
        {"all at once, in one order", WithProblems({}), WithProblems({"heater_cut", "valve"}, true),
         {"alarm_reached", "valve_fault", "heater_cut"}},
        {"any other red problem appears", WithProblems({"valve"}), WithProblems({"valve", "save", "crash_guard"}),
         {"red_problem", "red_problem"}},
        {"a red problem with an event of its own is not told twice", WithProblems({}),
         WithProblems({"dephlegmator_overheating"}), {"dephlegmator_overheating"}},
        {"a yellow problem is no event", WithProblems({}), WithProblems({"slept"}), {}},
        {"a jar change that waits, and the run's end", WithProblems({"jar_change"}), WithProblems({"run_ended"}),
         {"run_ended"}},
        {"each jar change is an event of its own", WithProblems({}), WithProblems({"jar_change"}), {"jar_change"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypesOf(EventsBetween(c.before, c.after)), c.types);
    }
}

TEST(StatusEvents, AnEventCarriesItsProblemAndTime) {
    const StatusSnapshot after = WithProblems({"valve"});
    const auto events = EventsBetween(WithProblems({}), after);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, after.time);
    EXPECT_EQ(events[0].text, "valve text");
    EXPECT_EQ(events[0].detail, "valve detail");
}

}  // namespace
