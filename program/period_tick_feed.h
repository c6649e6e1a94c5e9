#pragma once

#include <optional>

#include "controller/control_state.h"
#include "controller/period_tick.h"
#include "controller/sensor_report.h"
#include "program/run_program.h"

// The run program on otbor's own period tick, as otbor's session and the closed-loop
// runner both wire it:
//
//   TickWiring wiring{...};
//   wiring.drivesTheValve = [&](const CycleEvaluation& cycle, double law) {
//       return program.AtBoundary(SeenAtBoundary(ticker, state, cycle.sensors, hPa), law);
//   };
//   ...
//   FeedThePeriod(program, ticker);  // before every ticker.PeriodTick()
//   ticker.PeriodTick(start);
//   for (const Told& told : program.TakeTold()) ...;  // after it
//
// and after every operator's command: CloseWhereHeld(program, ticker).

namespace otbor::program {

// What the boundary's evaluation found: the cycle's averages of the channels that had a
// valid reading, the still's last reading (the third channel, above 10 °C, of a cycle
// that read a line), the barometer's pressure when one is read, and whether the tick
// holds the coming cycle shut whatever the program answers.
BoundarySeen SeenAtBoundary(const PeriodTicker& ticker, const ControlState& state, const SensorReport& sensors,
                            std::optional<double> hPa);

// Tells the program what the last period delivered and whether the tick held it shut,
// and closes the valve at once when the program holds it closed now.
void FeedThePeriod(RunProgram& program, PeriodTicker& ticker);

// Closes the valve at once when the program holds it closed now (a pause, a jar change):
// the next boundary keeps it so.
void CloseWhereHeld(const RunProgram& program, PeriodTicker& ticker);

}  // namespace otbor::program
