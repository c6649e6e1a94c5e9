#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "storage/log_reader.h"

// The log's records placed on a continuous time axis, split into runs, with the
// figures that the log does not hold but implies.

namespace otbor {

inline constexpr double kPeriodSeconds = 2.5;

// Why the controller kept the valve shut for the coming cycle, beyond the packing law.
enum class Closure {
    None,
    DephlegmatorAbove,  // T(1) above its threshold
    NoSensorData,       // a channel without a valid reading (its average written as 0)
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
    Closure closure = Closure::None;
};

// A statistics reset (the operating time falls back) or a start without a state file
// (operating time "0") begins a new run; a fall back over midnight of the 24-hour
// clock, with the total volume kept, is the same run going on.
std::vector<ReportRow> BuildReportRows(const std::vector<LogEntry>& records);

}  // namespace otbor
