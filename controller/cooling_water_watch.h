#pragma once

#include <chrono>
#include <optional>

#include "controller/timed_value_file.h"

namespace otbor {

// What the flow file said of the dephlegmator's cooling water at one look.
struct CoolingWater {
    enum class File {
        kNone,       // no flow file: no flow meter, nothing is judged
        kFresh,      // a reading of the last few seconds
        kOld,        // its reading is older than that: the logger or its meter has stopped
        kAhead,      // its time lies ahead of the computer's clock
        kMalformed,  // not a reading at all
    };
    File file = File::kNone;
    // Below the minimum on every fresh reading for 2 s: the heater is cut and the take-off
    // closed as for an overheating. It lasts until a fresh reading at or above the
    // minimum, or until the file is gone: a file that is not fresh says nothing of the water.
    bool stopped = false;
    std::optional<TimedValue> reading;  // the last one read, fresh or not
};

// Watches the cooling water's flow as the logger's flow meter measures it. The flow is
// looked at more often than once a period, since the water's stop must reach the
// heater within a few seconds; the 2 s are counted on the caller's monotonic clock
// from the first look that found a fresh reading below the minimum.
class CoolingWaterWatch {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds kLowFor{2};
    // The logger writes the flow twice a second; its time is in whole seconds.
    static constexpr long long kFreshForSeconds = 5;

    explicit CoolingWaterWatch(double minimumLitresPerMinute) : minimum_(minimumLitresPerMinute) {}

    // What `file` holds at `at`, judged fresh by the wall clock `utcNow` (UTC seconds).
    const CoolingWater& Look(const TimedValueRead& file, Clock::time_point at, long long utcNow);

    bool Stopped() const { return last_.stopped; }
    double Minimum() const { return minimum_; }

private:
    static CoolingWater::File Freshness(const TimedValueRead& file, long long utcNow);

    double minimum_;
    std::optional<Clock::time_point> lowSince_;
    CoolingWater last_;
};

}  // namespace otbor
