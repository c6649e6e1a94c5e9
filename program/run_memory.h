#pragma once

#include <deque>
#include <optional>
#include <utility>

namespace otbor::program {

// What the program remembers of the column between boundaries and does not keep over a
// restart: it is measured afresh after one.
struct RunMemory {
    bool boundarySeen = false;
    double lastPeriodMl = 0;  // what the last period delivered
    // The last boundary's readings, corrected to the standard atmosphere where a
    // barometer is read; none for a channel without a valid reading.
    std::optional<double> dephlegmatorC, packingC, stillC;
    std::optional<double> hPa;
    // The packing's corrected cycle averages smoothed over kPackingSmoothingSeconds, and
    // the seconds since the last boundary: one cycle's average of a few readings a step
    // of 1/16 °C apart is too coarse to follow the column by.
    std::optional<double> smoothedPackingC;
    double secondsSinceBoundary = 0;
    // The packing through the stabilisation: (stage seconds, °C), the oldest first.
    std::deque<std::pair<double, double>> packingHistory;
    // Boundaries in a row without a still reading.
    int boundariesWithoutStill = 0;
    // The body's take-off under a law that does not set the rate itself: (stage
    // seconds, ml delivered) of the periods, the oldest first.
    std::deque<std::pair<double, double>> delivered;
    // How long that law has held the valve shut without a break, s.
    double shutSeconds = 0;
};

}  // namespace otbor::program
