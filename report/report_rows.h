#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "storage/log_reader.h"

// The log's records placed on a continuous time axis, split into runs, with the
// figures that the log does not hold but implies.

namespace otbor {

inline constexpr double kPeriodSeconds = 2.5;

// Why the controller kept the valve shut for the coming cycle. A record whose open time
// is not 0 announces pulses, and is never a closure.
enum class Closure {
    None,
    NoSensorData,       // a channel without a valid reading (its average written as 0)
    DephlegmatorAbove,  // T(1) above its threshold
    // The cooling failed: within an overheating ("overheat" to "overheat-end") whose
    // readings showed it though the cycle's average did not, or while the cooling water
    // stood ("water-stopped" to "water-back").
    CoolingFailed,
    HeaterStopped,      // held for the heating ("heater-hold") while its permit was off
    // Between the events "warm-up-wait" and "warm-up-wait-end", or held for the heating
    // after the permit came back ("heater-on") until the packing was warm ("heater-hold-end").
    WarmUpWait,
    PackingAbove,       // T(2) above its threshold plus the tolerance
    ProgramHeld,        // the run program held it shut (a stage that takes nothing off, a pause, its guard)
};

struct ReportRow {
    std::size_t record;  // index into the records
    int run;             // 1 for the log's first run
    double seconds;      // operating time, going on past 24 hours
    // The periods-per-cycle setting T2(0), which the log holds only inside field 8
    // (T2(0) × otkr): found from the operating time between records, since a cycle
    // lasts T2(0) + 1 periods, and checked against field 8, which T2(0) must divide.
    std::optional<int> periodsPerCycle;
    std::optional<double> openTimePerPeriod;  // otkr = field 8 / T2(0), ms, as announced
    // What the valve delivered since the record before in the run, from the total volume
    // (ml): a sleep's record and the boundary's after it carry the same cycle volume,
    // which would count twice, while the total counts every period once. None for a
    // run's first record, and where the total fell (a damaged line).
    std::optional<double> volumeSincePrevious;
    std::optional<double> takeOffRate;  // that volume over the operating time since, ml/h
    // Nothing flowed until the next record of the run, whatever open time this one
    // announced: the program was closed, or asleep, or kept the valve shut after a start
    // or a wake until the next cycle boundary.
    bool shutUntilNext = false;
    // The heating's hold began within the cycle this record opened (operating time, s):
    // from then on no pulse opened until the next record.
    std::optional<double> shutFrom;
    Closure closure = Closure::None;
    // The threshold the packing law compared T(2) with: the record's field 5, corrected
    // for the pressure as the events "pressure-correction" say.
    double packingThreshold = 0;
    // The run program's stage the record falls in (the boundary's record at a stage's
    // start is the new stage's, whose open time it carries); empty outside a run.
    std::string stage;
};

// One of the program's events placed on a run's time axis.
struct ReportEvent {
    std::size_t event;  // index into the events
    int run;
    double seconds;     // operating time, going on past 24 hours
};

// A statistics reset (the operating time falls back) or a start without a state file
// (operating time "0") begins a new run; a fall back over midnight of the 24-hour
// clock, with the total volume kept, is the same run going on.
// The events, when given, name the closures that only they explain and correct the
// packing threshold.
std::vector<ReportRow> BuildReportRows(const std::vector<LogEntry>& records,
                                       const std::vector<LogEvent>& events = {});

// Each event on the time axis of the run of the record it follows (of the record after
// it, for events before a run's first record); none while the log has no records.
std::vector<ReportEvent> PlaceEvents(const std::vector<LogEntry>& records,
                                     const std::vector<ReportRow>& rows,
                                     const std::vector<LogEvent>& events);

}  // namespace otbor
