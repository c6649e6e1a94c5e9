#include "bench/trace_figures.h"

#include <cmath>
#include <fstream>

namespace otbor {
namespace {

struct PortWrite {
    double ms;
    int value;
};

std::vector<PortWrite> ReadWrites(const std::filesystem::path& trace) {
    std::vector<PortWrite> writes;
    std::ifstream in(trace);
    double seconds = 0;
    int value = 0;
    while (in >> seconds >> value) writes.push_back({seconds * 1000.0, value});
    return writes;
}

// Fits start = a + b × period through the (period, start) points by least squares.
void AddFittedLine(const std::vector<double>& periods, const std::vector<double>& starts,
                   TraceFigures& figures) {
    const auto count = static_cast<double>(periods.size());
    if (periods.size() < 2) return;
    double meanPeriod = 0, meanStart = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        meanPeriod += periods[i] / count;
        meanStart += starts[i] / count;
    }
    double covariance = 0, variance = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        covariance += (periods[i] - meanPeriod) * (starts[i] - meanStart);
        variance += (periods[i] - meanPeriod) * (periods[i] - meanPeriod);
    }
    if (variance == 0) return;
    figures.fittedPeriodMs = covariance / variance;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const double onLine = meanStart + figures.fittedPeriodMs * (periods[i] - meanPeriod);
        figures.plainStartResiduals.push_back(starts[i] - onLine);
    }
}

// The first pulse comes with the first cycle boundary, so a period count from it that
// is a whole number of cycles marks another boundary.
void AddStartErrors(const std::vector<double>& starts, double periodMs, int periodsPerCycle,
                    TraceFigures& figures) {
    std::vector<long> periods;
    for (double start : starts) periods.push_back(std::lround((start - starts.front()) / periodMs));
    const auto isBoundary = [&](std::size_t i) { return periods[i] % periodsPerCycle == 0; };

    std::size_t reference = 0;
    while (reference < starts.size() && isBoundary(reference)) ++reference;
    if (reference == starts.size()) return;
    std::vector<double> plainPeriods, plainStarts;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (!isBoundary(i)) {
            plainPeriods.push_back(static_cast<double>(periods[i]));
            plainStarts.push_back(starts[i]);
        }
        if (i == reference) continue;
        const double expected = static_cast<double>(periods[i] - periods[reference]) * periodMs;
        const double error = starts[i] - starts[reference] - expected;
        (isBoundary(i) ? figures.boundaryStartErrors : figures.plainStartErrors).push_back(error);
    }
    AddFittedLine(plainPeriods, plainStarts, figures);
}

}  // namespace

TraceFigures ReadTraceFigures(const std::filesystem::path& trace, double openTimeMs,
                              double periodMs, int periodsPerCycle) {
    const std::vector<PortWrite> writes = ReadWrites(trace);
    TraceFigures figures;
    std::vector<double> starts;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].value == 0) {
            ++figures.closedLevelWrites;
            continue;
        }
        const bool closedNext = i + 1 < writes.size() && writes[i + 1].value == 0;
        if (!closedNext) {
            ++figures.unpairedWrites;
            continue;
        }
        starts.push_back(writes[i].ms);
        figures.pulseWidthErrors.push_back(writes[i + 1].ms - writes[i].ms - openTimeMs);
        ++i;
    }
    AddStartErrors(starts, periodMs, periodsPerCycle, figures);
    if (!starts.empty()) figures.firstToLastStartMs = starts.back() - starts.front();
    return figures;
}

}  // namespace otbor
