#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controller/control_state.h"
#include "controller/sensor_report.h"

namespace otbor {

// The dephlegmator as one cycle boundary found it, in the texts the window shows, or as
// one reading between boundaries showed an overheating.
struct DephlegmatorReading {
    std::string average;    // T(1); of a single reading, that reading
    std::string threshold;  // T2(1)
    bool aboveThreshold = false;  // the open-time law's own stop
    // What a single reading showed, one Russian phrase; empty for a boundary's average.
    std::string finding;
};

// What a boundary's sensor file says of the cooling: nothing without a valid
// dephlegmator reading (no file, an unreadable one, no reading above 10 °C).
std::optional<DephlegmatorReading> DephlegmatorAt(const ControlState& state,
                                                  const SensorReport& report);

// Watches the dephlegmator from boundary to boundary for the two dangers of a failed
// cooling: an overheating, and a dephlegmator the program can no longer see.
//
// An overheating episode starts at a boundary whose average is above the threshold, or
// at once at a reading between boundaries that shows one (AtReading), and ends at the
// first boundary at or below the threshold whose cycle had no such reading; a boundary
// without a valid reading neither starts nor ends one. The dephlegmator is lost at the
// second boundary in a row without a valid reading and found again at the next one
// that has one.
//
// Whoever acts on these (the operator's alarm, the event lines in the log, the heater
// interlock) connects a hook; every hook of an event is called, in the order they were
// connected, from AtBoundary:
//
//   watch.OnOverheatStarted([&](const DephlegmatorReading& r) { ... });
//
// The state is asked with Overheating() and Lost(), for example to refuse something
// while the cause lasts.
class DephlegmatorWatch {
public:
    using ReadingHook = std::function<void(const DephlegmatorReading&)>;
    using Hook = std::function<void()>;

    // The first boundary, or the first reading, of an episode.
    void OnOverheatStarted(ReadingHook hook) { started_.push_back(std::move(hook)); }
    // Each later boundary of the episode above the threshold, with its new average.
    void OnOverheatGoesOn(ReadingHook hook) { goesOn_.push_back(std::move(hook)); }
    // The boundary at or below the threshold that ends the episode.
    void OnOverheatEnded(ReadingHook hook) { ended_.push_back(std::move(hook)); }
    // The second boundary in a row without a valid reading; once per loss.
    void OnDephlegmatorLost(Hook hook) { lost_.push_back(std::move(hook)); }

    // Runs once at every cycle boundary, after the cycle's evaluation.
    void AtBoundary(const ControlState& state, const SensorReport& report);

    // A reading since the last boundary has shown an overheating (`reading.finding`).
    void AtReading(const DephlegmatorReading& reading);

    bool Overheating() const { return overheating_; }
    bool Lost() const { return boundariesUnseen_ >= kLostAfter; }
    // Whether a reading since the last boundary has shown an overheating.
    bool ReadingsWarned() const { return readingsWarned_; }
    // The last reading that showed the episode going on; nothing when none has.
    const std::optional<DephlegmatorReading>& LastWarning() const { return lastWarning_; }

private:
    static constexpr int kLostAfter = 2;

    void Judge(const DephlegmatorReading& reading, bool warned);

    std::vector<ReadingHook> started_, goesOn_, ended_;
    std::vector<Hook> lost_;
    bool overheating_ = false;
    bool readingsWarned_ = false;
    std::optional<DephlegmatorReading> lastWarning_;
    int boundariesUnseen_ = 0;  // boundaries in a row without a valid reading
};

}  // namespace otbor
