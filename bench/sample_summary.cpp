/*
 * Reduces a set of measurements to count, median, p99 and maximum, all read from one sorted copy.
 */
#include "bench/sample_summary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace otbor {
namespace {

// Needs sorted, non-empty samples. Of 200, p99 has rank 198, index 197.
double NearestRank(const std::vector<double>& sorted, double fraction) {
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

SampleSummary Summarize(std::vector<double> samples) {
    SampleSummary summary;
    // Without samples all figures stay 0.
    if (samples.empty()) return summary;
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    summary.count = static_cast<int>(samples.size());
    // An even count averages the middle two.
    summary.median =
        samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    summary.p99 = NearestRank(samples, 0.99);
    summary.max = samples.back();
    return summary;
}

}  // namespace otbor
