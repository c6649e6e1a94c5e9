#pragma once

#include <vector>

namespace otbor {

// The figures a report gives of a set of measurements. Percentiles are by nearest
// rank, so p99 of fewer than 100 samples is the largest one.
struct SampleSummary {
    int count = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

SampleSummary Summarize(std::vector<double> samples);

}  // namespace otbor
