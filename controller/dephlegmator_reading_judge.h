#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "controller/dephlegmator_watch.h"

namespace otbor {

// How fast the dephlegmator may warm near its threshold before its cooling counts as
// failing: faster than `celsiusPerMinute` while less than `withinCelsius` below the
// threshold (or above it).
struct RiseLimit {
    double celsiusPerMinute = 1.5;
    double withinCelsius = 10;

    bool operator==(const RiseLimit&) const = default;
};

// Judges the dephlegmator on each reading the logger writes, between the cycle
// boundaries: a cooling that fails shows long before a cycle's average passes the
// threshold, as a dephlegmator that climbs fast and then stays over it.
//
// A reading shows an overheating when it and the judged reading before it are both above
// the threshold T2(1) (by the open-time law's own comparison), or when the judged readings
// of the last 30 s rise faster than the limit (their least-squares slope, once they
// cover at least 15 s) while the newest lies within the limit's distance of the threshold.
//
// Readings that cannot be trusted are not judged and count for nothing: a field with a
// decimal comma, one at or below 10 °C (no reading, as for the cycle's average), one
// outside what a DS18B20 measures, and 85.000 °C, its power-on value, unless it follows a
// judged reading near it. A line without a dephlegmator reading leaves the readings in a
// row and the rise as they are, but an 85.000 °C after it is distrusted again: the
// sensor may have been powered anew.
class DephlegmatorReadingJudge {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kRiseOver{30};
    // Over a few seconds the sensor's 1/16 °C steps alone would look like a fast rise.
    static constexpr std::chrono::seconds kRiseJudgedFrom{15};

    explicit DephlegmatorReadingJudge(RiseLimit limit = {}) : limit_(limit) {}

    // One line's dephlegmator field as the sensor file holds it, seen at `at`, against the
    // threshold's text. When it shows an overheating: the reading, with what it shows in
    // its `finding`.
    std::optional<DephlegmatorReading> Judge(std::string_view field, Clock::time_point at,
                                             const std::string& threshold);

private:
    struct Sample {
        Clock::time_point at;
        double celsius;
    };

    std::optional<double> Trusted(std::string_view field);
    std::optional<double> RisePerMinute() const;

    RiseLimit limit_;
    std::deque<Sample> recent_;  // the judged readings of the last 30 s
    bool lastAbove_ = false;     // the judged reading before was above the threshold
    std::optional<int> lastJudgedMilliCelsius_;  // since the last line without a reading
};

}  // namespace otbor
