#include "program/period_tick_feed.h"

#include "controller/evaluate_cycle.h"
#include "controller/text_forms.h"

namespace otbor::program {

BoundarySeen SeenAtBoundary(const PeriodTicker& ticker, const ControlState& state, const SensorReport& sensors,
                            std::optional<double> hPa) {
    BoundarySeen seen;
    seen.hPa = hPa;
    seen.heldShut = ticker.HeldShut();
    if (sensors.dephlegmatorReadings > 0) seen.dephlegmatorC = LenientNumber(state.T[1]);
    if (sensors.packingReadings > 0) seen.packingC = LenientNumber(state.T[2]);
    const double still = LenientNumber(state.T3);
    if (sensors.lines > 0 && still > kValidReadingAbove) seen.stillC = still;
    return seen;
}

void FeedThePeriod(RunProgram& program, PeriodTicker& ticker) {
    program.AtPeriod(ticker.LastPeriodVolume(), ticker.HeldShut());
    CloseWhereHeld(program, ticker);
}

void CloseWhereHeld(const RunProgram& program, PeriodTicker& ticker) {
    if (program.HoldsTheValveClosed() && ticker.PulseLength() > 0) ticker.HoldPulsesUntilBoundary();
}

}  // namespace otbor::program
