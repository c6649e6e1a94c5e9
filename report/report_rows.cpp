#include "report/report_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "controller/text_forms.h"
#include "report/corrected_threshold.h"
#include "report/stage_bands.h"

namespace otbor {
namespace {

constexpr int kDaySeconds = 24 * 3600;
// Far longer than the longest cycle (21 periods) between two records of one run, far
// shorter than the day a reset would have to skip to look like a wrap.
constexpr int kLongestGapSeconds = 600;
constexpr int kFewestPeriodsPerCycle = 5;
constexpr int kMostPeriodsPerCycle = 20;
constexpr double kLongestOpenTime = 750;
constexpr double kSecondsPerHour = 3600;

// Run numbers and the continuous operating time.
void PlaceOnTimeAxis(const std::vector<LogEntry>& records, std::vector<ReportRow>& rows) {
    int run = 1;
    int dayOffset = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LogEntry& now = records[i];
        if (i > 0) {
            const LogEntry& before = records[i - 1];
            if (now.beforeFirstPeriod) {
                ++run;
                dayOffset = 0;
            } else if (now.secondsOfDay < before.secondsOfDay) {
                const bool overMidnight =
                    now.secondsOfDay + kDaySeconds - before.secondsOfDay <= kLongestGapSeconds &&
                    now.totalVolume >= before.totalVolume;
                if (overMidnight) {
                    dayOffset += kDaySeconds;
                } else {
                    ++run;
                    dayOffset = 0;
                }
            }
        }
        ReportRow& row = rows.emplace_back();
        row.record = i;
        row.run = run;
        row.seconds = dayOffset + now.secondsOfDay;
    }
}

// Whole periods between two rows of one run; the shown times are rounded to seconds.
std::optional<int> PeriodsBetween(const std::vector<ReportRow>& rows, std::size_t from,
                                  std::size_t to) {
    if (to >= rows.size() || rows[from].run != rows[to].run) return std::nullopt;
    return static_cast<int>(std::lround((rows[to].seconds - rows[from].seconds) / kPeriodSeconds));
}

bool Divides(int periods, double openTimePerCycle) {
    if (periods < kFewestPeriodsPerCycle || periods > kMostPeriodsPerCycle) return false;
    const double openTime = openTimePerCycle / periods;
    return openTime == std::round(openTime) && openTime <= kLongestOpenTime;
}

// The setting that fits field 8, tried in the order of how likely each guess is.
std::optional<int> PeriodsPerCycle(const std::vector<LogEntry>& records,
                                   const std::vector<ReportRow>& rows, std::size_t i) {
    const double field = records[i].openTimePerCycle;
    const std::optional<int> before =
        i > 0 && rows[i - 1].run == rows[i].run ? rows[i - 1].periodsPerCycle : std::nullopt;
    // A record written at the close carries the open time of the cycle it interrupts.
    if (before && records[i - 1].openTimePerCycle == field) return before;

    // Run for every record: a small list of its own, not one on the heap.
    std::array<int, 3> guessed{};
    std::size_t count = 0;
    // The cycle that follows the record is the one its open time is for.
    if (const auto periods = PeriodsBetween(rows, i, i + 1)) guessed[count++] = *periods - 1;
    if (before) guessed[count++] = *before;
    if (i > 0) {
        if (const auto periods = PeriodsBetween(rows, i - 1, i)) guessed[count++] = *periods - 1;
    }
    const std::span<const int> guesses(guessed.data(), count);
    if (field == 0) {
        for (const int guess : guesses) {
            if (guess >= kFewestPeriodsPerCycle && guess <= kMostPeriodsPerCycle) return guess;
        }
        return std::nullopt;
    }
    for (const int guess : guesses) {
        if (Divides(guess, field)) return guess;
    }
    // None of the durations fits (a restart between the records): the nearest setting
    // that divides field 8.
    const int nearTo = guesses.empty() ? kFewestPeriodsPerCycle : guesses.front();
    std::optional<int> nearest;
    for (int periods = kFewestPeriodsPerCycle; periods <= kMostPeriodsPerCycle; ++periods) {
        if (Divides(periods, field) &&
            (!nearest || std::abs(periods - nearTo) < std::abs(*nearest - nearTo)))
            nearest = periods;
    }
    return nearest;
}

// The record an event follows; the first, for events before any record.
std::size_t RecordOf(const LogEvent& event, std::size_t records) {
    return event.recordsBefore > 0 ? std::min(event.recordsBefore, records) - 1 : 0;
}

// The records the warm-up wait held: the program decides the wait at a boundary and
// writes its event just after that boundary's record, which is the first one held (and
// the end's the first one free). A torn event line is where the program stopped, and
// its wait with it: it ends the wait as the end's event does.
std::vector<bool> WarmUpWaits(std::size_t records, const std::vector<LogEvent>& events) {
    std::vector<bool> within(records, false);
    constexpr std::size_t kNotWaiting = std::numeric_limits<std::size_t>::max();
    std::size_t since = kNotWaiting;
    const auto mark = [&within](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < std::min(to, within.size()); ++i) within[i] = true;
    };
    for (const LogEvent& event : events) {
        const std::size_t at = RecordOf(event, records);
        if (event.kind == LogEventKind::WarmUpWaitStarted && since == kNotWaiting) since = at;
        const bool ended = event.kind == LogEventKind::WarmUpWaitEnded || event.kind == LogEventKind::Torn;
        if (ended && since != kNotWaiting) {
            mark(since, at);
            since = kNotWaiting;
        }
    }
    if (since != kNotWaiting) mark(since, records);
    return within;
}

// The records a failing cooling kept shut. An overheating is logged when it starts (within
// a cycle, after the record before, when its readings showed it) and its end just after
// the boundary's record that ended it, which is free; the water's stop and its return are
// logged within cycles, and the boundary before the return is still held.
std::vector<bool> CoolingHolds(std::size_t records, const std::vector<LogEvent>& events) {
    std::vector<bool> held(records, false);
    std::optional<std::size_t> overheatedFrom, stoppedFrom;
    const auto mark = [&held](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < std::min(to, held.size()); ++i) held[i] = true;
    };
    for (const LogEvent& event : events) {
        const std::size_t at = RecordOf(event, records);
        if (event.kind == LogEventKind::DephlegmatorOverheated && !overheatedFrom) overheatedFrom = at;
        if (event.kind == LogEventKind::DephlegmatorCooled && overheatedFrom) {
            mark(*std::exchange(overheatedFrom, std::nullopt), at);
        }
        if (event.kind == LogEventKind::CoolingWaterStopped && !stoppedFrom) stoppedFrom = at;
        if (event.kind == LogEventKind::CoolingWaterBack && stoppedFrom) {
            mark(*std::exchange(stoppedFrom, std::nullopt), at + 1);
        }
    }
    if (overheatedFrom) mark(*overheatedFrom, records);
    if (stoppedFrom) mark(*stoppedFrom, records);
    return held;
}

// The records the heating's hold kept shut, and why. The hold starts just after the
// record of the boundary or the cycle in which the permit went ("heater-hold"), and
// ends just after the boundary's that found the packing warm again ("heater-hold-end").
// Until the operator permits again ("heater-on", written within a cycle, so the record
// before it is still one of the heating off) the heating was off; after it the column
// was warming, until a new withdrawal ("heater-off") makes it off again from the
// record it follows. A torn event line ends the hold as the program's stop did.
std::vector<Closure> HeatingHolds(std::size_t records, const std::vector<LogEvent>& events) {
    std::vector<Closure> held(records, Closure::None);
    Closure why = Closure::None;  // of the stretch since `since`; None: no hold
    std::size_t since = 0;
    const auto stretch = [&](std::size_t to, Closure next) {
        for (std::size_t i = since; i < std::min(to, records); ++i) held[i] = why;
        since = to;
        why = next;
    };
    for (const LogEvent& event : events) {
        const std::size_t boundary = RecordOf(event, records);
        if (event.kind == LogEventKind::HeaterHold && why == Closure::None) {
            since = boundary;
            why = Closure::HeaterStopped;
        } else if (event.kind == LogEventKind::HeaterPermitted && why == Closure::HeaterStopped) {
            stretch(event.recordsBefore, Closure::WarmUpWait);
        } else if (event.kind == LogEventKind::HeaterStopped && why == Closure::WarmUpWait) {
            stretch(boundary, Closure::HeaterStopped);
        } else if ((event.kind == LogEventKind::HeaterHoldEnded || event.kind == LogEventKind::Torn) &&
                   why != Closure::None) {
            stretch(boundary, Closure::None);
        }
    }
    stretch(records, Closure::None);
    return held;
}


// How far each record's packing threshold was corrected for the pressure, °C. otbor
// writes the event just after the record of the boundary whose open time the new
// correction set; it holds until the next event, and a new run starts uncorrected, as
// the program logs a correction only once it has moved. What the event says is the
// corrected threshold, so the shift is that less the record's own.
std::vector<double> ThresholdShifts(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows,
                                    const std::vector<LogEvent>& events) {
    std::vector<std::optional<double>> changedTo(records.size());
    for (const LogEvent& event : events) {
        const std::optional<double> corrected = CorrectedThresholdOf(event);
        if (!corrected || records.empty()) continue;
        const std::size_t at = RecordOf(event, records.size());
        changedTo[at] = *corrected - records[at].packingThreshold;
    }
    std::vector<double> shifts(records.size(), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const bool runGoesOn = i > 0 && rows[i].run == rows[i - 1].run;
        shifts[i] = changedTo[i].value_or(runGoesOn ? shifts[i - 1] : 0);
    }
    return shifts;
}

// The stage of the band the row falls in, the later one where two meet.
std::string StageAt(const std::vector<StageBand>& bands, const ReportRow& row) {
    std::string stage;
    for (const StageBand& band : bands) {
        if (band.run == row.run && band.from <= row.seconds && row.seconds <= band.to) stage = band.stage;
    }
    return stage;
}

// In the order the controller tests them: the first that holds shut the valve. An open
// time the record announces is no closure, whatever else it says; the averages of a
// record before the first cycle are no readings to compare; while the run program drives
// the valve, the law's own reasons are not its.
Closure ClosureOf(const LogEntry& record, double packingThreshold, bool coolingFailed, Closure heatingHold,
                  bool warmingUp, bool programDrives) {
    if (record.openTimePerCycle != 0) return Closure::None;
    if (record.dephlegmator == 0 || record.packing == 0) return Closure::NoSensorData;
    const std::optional<double> dephlegmator = record.DephlegmatorReading();
    const std::optional<double> packing = record.PackingReading();
    if (dephlegmator && *dephlegmator > record.dephlegmatorThreshold) return Closure::DephlegmatorAbove;
    if (coolingFailed) return Closure::CoolingFailed;
    if (heatingHold != Closure::None) return heatingHold;
    if (programDrives) return Closure::ProgramHeld;
    if (warmingUp) return Closure::WarmUpWait;
    if (packing && *packing - packingThreshold > record.tolerance) return Closure::PackingAbove;
    return Closure::None;
}

// The total volume is written rounded to hundredths.
double Hundredths(double millilitres) { return RoundHalfEven(millilitres, 2); }

void AccountSincePrevious(const std::vector<LogEntry>& records, std::vector<ReportRow>& rows,
                          std::size_t i) {
    if (i == 0) return;
    // The volume grows by whole periods, which the shown time rounds to seconds.
    const std::optional<int> periods = PeriodsBetween(rows, i - 1, i);  // none across runs
    if (!periods) return;
    const double volume = Hundredths(records[i].totalVolume - records[i - 1].totalVolume);
    if (volume < 0) return;
    rows[i].volumeSincePrevious = volume;
    if (*periods > 0) rows[i].takeOffRate = volume / (*periods * kPeriodSeconds) * kSecondsPerHour;
    rows[i - 1].shutUntilNext = volume == 0;
}

// A hold that began within a cycle of pulses shuts the rest of it.
void MarkHoldsWithinCycles(const std::vector<LogEntry>& records, std::vector<ReportRow>& rows,
                           const std::vector<LogEvent>& events, const std::vector<ReportEvent>& placedEvents) {
    for (const ReportEvent& placed : placedEvents) {
        if (events[placed.event].kind != LogEventKind::HeaterHold) continue;
        ReportRow& row = rows[RecordOf(events[placed.event], rows.size())];
        const bool pulsing = records[row.record].openTimePerCycle != 0 && !row.shutUntilNext;
        if (pulsing && placed.run == row.run && placed.seconds > row.seconds) row.shutFrom = placed.seconds;
    }
}

}  // namespace

std::vector<ReportRow> BuildReportRows(const std::vector<LogEntry>& records, const std::vector<LogEvent>& events) {
    std::vector<ReportRow> rows;
    rows.reserve(records.size());
    PlaceOnTimeAxis(records, rows);
    const std::vector<bool> coolingHolds = CoolingHolds(records.size(), events);
    const std::vector<Closure> heatingHolds = HeatingHolds(records.size(), events);
    const std::vector<bool> warmingUp = WarmUpWaits(records.size(), events);
    const std::vector<double> shifts = ThresholdShifts(records, rows, events);
    // The events' places depend only on the time axis, which is now final.
    const std::vector<ReportEvent> placed = PlaceEvents(records, rows, events);
    const std::vector<StageBand> bands = StageBands(rows, events, placed);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ReportRow& row = rows[i];
        const LogEntry& record = records[i];
        row.periodsPerCycle = PeriodsPerCycle(records, rows, i);
        if (record.openTimePerCycle == 0)
            row.openTimePerPeriod = 0;
        else if (row.periodsPerCycle)
            row.openTimePerPeriod = record.openTimePerCycle / *row.periodsPerCycle;
        row.packingThreshold = record.packingThreshold + shifts[i];
        row.stage = StageAt(bands, row);
        row.closure = ClosureOf(record, row.packingThreshold, coolingHolds[i], heatingHolds[i], warmingUp[i],
                                !row.stage.empty());
        AccountSincePrevious(records, rows, i);
    }
    MarkHoldsWithinCycles(records, rows, events, placed);
    return rows;
}

std::vector<ReportEvent> PlaceEvents(const std::vector<LogEntry>& records, const std::vector<ReportRow>& rows,
                                     const std::vector<LogEvent>& events) {
    std::vector<ReportEvent> placed;
    if (rows.empty()) return placed;
    placed.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const LogEvent& event = events[i];
        const bool afterRecord = event.recordsBefore > 0;
        const std::size_t at = RecordOf(event, rows.size());
        const ReportRow& row = rows[at];
        double seconds = row.seconds;
        // A torn line may have lost its time: it stands at its record.
        if (!event.beforeFirstPeriod && !event.operatingTime.empty()) {
            // The clock of the day may have passed midnight between the two.
            const int apart = afterRecord ? event.secondsOfDay - records[at].secondsOfDay
                                          : records[at].secondsOfDay - event.secondsOfDay;
            const int forward = (apart % kDaySeconds + kDaySeconds) % kDaySeconds;
            if (forward <= kLongestGapSeconds) seconds += afterRecord ? forward : -forward;
        }
        placed.push_back({i, row.run, seconds});
    }
    return placed;
}

}  // namespace otbor
