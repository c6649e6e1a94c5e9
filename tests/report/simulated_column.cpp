/*
 * Runs the controller's period tick on made-up logger readings and gathers its log records in
 * memory.
 */
#include "tests/report/simulated_column.h"

#include <cstdio>
#include <fstream>

#include "controller/text_forms.h"
#include "storage/log_record.h"

namespace otbor::testing {

// The save callback keeps this object's address and writes to log_, which is constructed after
// ticker_, so it must not run during construction.
SimulatedColumn::SimulatedColumn(const std::filesystem::path& sensorFile)
    : sensorFile_(sensorFile),
      ticker_(state_, {pulses_, sound_, [this] { Save(); }, sensorFile, "18.WAV"}) {}

// As SaveAndLog writes the log: the record, then a note goes into that record only.
void SimulatedColumn::Save() {
    log_ += LogRecord(state_);
    if (state_.Ch) {
        state_.Text.clear();
        state_.Ch = false;
    }
}

void SimulatedColumn::Period(double dephlegmator, double packing) {
    if (dephlegmator > 0 || packing > 0) {
        const long long second = static_cast<long long>(secondsOfLogger_);
        char line[64];
        std::snprintf(line, sizeof line, "%02lld:%02lld:%02lld %9.3f %9.3f %9.3f\r\n",
                      second / 3600 % 24, second / 60 % 60, second % 60, dephlegmator, packing, 21.5);
        // The stream closes here, so the line is in the file before the tick.
        std::ofstream(sensorFile_, std::ios::binary | std::ios::app) << line;
    }
    // Advances without a line too, leaving a gap in the logger's times.
    secondsOfLogger_ += 2.5;
    ticker_.PeriodTick();
}

int SimulatedColumn::OpenTime() const { return static_cast<int>(LenientNumber(state_.otkr)); }

}  // namespace otbor::testing
