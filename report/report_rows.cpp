#include "report/report_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>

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

// The records that lie between an event of `starts` and the next of `ends`, the ends
// of the program's own waits: the reasons only its events give. `fromTheBoundary`: the
// program decides the wait at a boundary and writes its event just after that
// boundary's record, which is the first one held (and the end's the first one free).
std::vector<bool> RecordsWithin(std::size_t records, const std::vector<LogEvent>& events, LogEventKind starts,
                                LogEventKind ends, bool fromTheBoundary) {
    std::vector<bool> within(records, false);
    constexpr std::size_t kNotWaiting = std::numeric_limits<std::size_t>::max();
    std::size_t since = kNotWaiting;
    const auto mark = [&within](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < std::min(to, within.size()); ++i) within[i] = true;
    };
    for (const LogEvent& event : events) {
        const std::size_t at = fromTheBoundary ? RecordOf(event, records) : event.recordsBefore;
        if (event.kind == starts && since == kNotWaiting) since = at;
        if (event.kind == ends && since != kNotWaiting) {
            mark(since, at);
            since = kNotWaiting;
        }
    }
    if (since != kNotWaiting) mark(since, records);
    return within;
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

// In the order the controller tests them: the first that holds shut the valve. While
// the run program drives the valve, the law's own reasons are not its.
Closure ClosureOf(const LogEntry& record, double packingThreshold, bool heaterStopped, bool warmingUp,
                  bool programDrives) {
    if (record.dephlegmator == 0 || record.packing == 0) return Closure::NoSensorData;
    if (record.dephlegmator > record.dephlegmatorThreshold) return Closure::DephlegmatorAbove;
    if (heaterStopped) return Closure::HeaterStopped;
    if (programDrives) return record.openTimePerCycle == 0 ? Closure::ProgramHeld : Closure::None;
    if (warmingUp) return Closure::WarmUpWait;
    if (record.packing - packingThreshold > record.tolerance) return Closure::PackingAbove;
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

}  // namespace

std::vector<ReportRow> BuildReportRows(const std::vector<LogEntry>& records, const std::vector<LogEvent>& events) {
    std::vector<ReportRow> rows;
    rows.reserve(records.size());
    PlaceOnTimeAxis(records, rows);
    const std::vector<bool> heaterStopped =
        RecordsWithin(records.size(), events, LogEventKind::HeaterStopped, LogEventKind::HeaterPermitted,
                      false);
    const std::vector<bool> warmingUp =
        RecordsWithin(records.size(), events, LogEventKind::WarmUpWaitStarted, LogEventKind::WarmUpWaitEnded,
                      true);
    const std::vector<double> shifts = ThresholdShifts(records, rows, events);
    const std::vector<StageBand> bands = StageBands(records, rows, events);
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
        row.closure = ClosureOf(record, row.packingThreshold, heaterStopped[i], warmingUp[i], !row.stage.empty());
        AccountSincePrevious(records, rows, i);
    }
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
        if (!event.beforeFirstPeriod) {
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
