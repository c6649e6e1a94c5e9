#pragma once

#include <filesystem>
#include <vector>

namespace otbor {

// What the port trace of one run says about the valve's timing, in milliseconds.
struct TraceFigures {
    // (close − open) − the set open time, for every 1 followed by a 0.
    std::vector<double> pulseWidthErrors;
    // For each pulse: its start − (reference start + k periods). The reference is the
    // first tick that does not close a cycle: a closing tick also reads the sensor file
    // and saves before its pulse, and as the reference that delay would shift every
    // other error. Closing ticks, the first pulse among them, are kept apart.
    std::vector<double> plainStartErrors;
    std::vector<double> boundaryStartErrors;
    // The plain starts against the least-squares line a + b × k through them: each
    // start's distance from the line (its jitter) and the slope b, the period the
    // program actually kept (its drift is b − the set period).
    std::vector<double> plainStartResiduals;
    double fittedPeriodMs = 0;
    double firstToLastStartMs = 0;
    // Opening writes not followed by a closing one: a pulse never closed.
    int unpairedWrites = 0;
    // Closing writes outside a pulse: the one at start, the closed level of every period
    // without a pulse, the close at exit.
    int closedLevelWrites = 0;
};

// Reads the lines "<seconds> <byte>" that the trace port appends.
TraceFigures ReadTraceFigures(const std::filesystem::path& trace, double openTimeMs,
                              double periodMs, int periodsPerCycle);

}  // namespace otbor
