#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "controller/pressure_file.h"

// The azeotrope boils about 0.026 °C higher for every hPa the air's pressure rises, so
// an ordinary change of the weather over a run (10–20 hPa) moves the packing's
// temperature by as much as the whole tolerance. The law therefore compares the packing
// with its threshold corrected from the pressure at which the operator set it (the
// reference) to the pressure now.

namespace otbor {

// How far the boiling point at `thresholdCelsius` and `referenceHpa` moves at `nowHpa`,
// °C, by Clausius–Clapeyron: T(P) = 1 / (1/T0 − (R/ΔH)·ln(P/P0)), with ethanol's heat
// of vaporisation.
double BoilingPointShift(double thresholdCelsius, double referenceHpa, double nowHpa);

// The standard atmosphere, hPa.
inline constexpr double kStandardHpa = 1013.25;

// A boiling liquid's temperature read at `hPa`, as it would boil at the standard
// atmosphere: what makes readings of different weathers comparable.
double AtStandardPressure(double celsius, double hPa);

struct ThresholdCorrection {
    enum class State {
        kNoBarometer,  // none ever seen: nothing changes anywhere
        kApplied,      // a fresh pressure corrects the threshold
        kStale,        // the last reading is older than a cycle and 30 s
        kAhead,        // the last reading's time is more than a minute ahead of the clock
        kImplausible,  // outside 800..1100 hPa
        kBeyondLimit,  // the correction would exceed ±1 °C
        kJumping,      // the pressure moved more than 3 hPa within a minute
    };
    State state = State::kNoBarometer;
    double shift = 0;  // °C added to the threshold; 0 unless applied
    std::optional<PressureReading> pressure;  // the last reading seen
    std::optional<double> reference;          // hPa
    double wouldShift = 0;                    // what kBeyondLimit refused, °C

    bool operator==(const ThresholdCorrection&) const = default;
};

class PressureCorrector {
public:
    static constexpr double kLimit = 1.0;          // °C
    static constexpr double kJump = 3.0;           // hPa
    static constexpr long long kJumpWindow = 60;   // s
    static constexpr long long kFreshMargin = 30;  // s beyond a cycle
    // A reading taken later than this after the clock's now: the logger's clock or this
    // one is wrong, and the reading's time cannot be right. Were it taken as fresh, it
    // would stay so until the clock caught up with it, for years perhaps.
    static constexpr long long kAheadLimit = 60;   // s

    // The reference the settings kept, when they kept one; one outside 800..1100 hPa,
    // or not a number, is none.
    explicit PressureCorrector(std::optional<double> reference = std::nullopt);

    // A reading of the pressure file, whenever it is read; nothing when there is none.
    // A reading whose pressure is not a finite number, or whose time is no reading's
    // (controller/reading_time.h), is as none.
    void Observe(const std::optional<PressureReading>& reading);

    // The correction for a boundary at `nowUtc` of a threshold of `thresholdCelsius`.
    // While there is no reference, the first fresh plausible pressure becomes it.
    ThresholdCorrection Judge(double thresholdCelsius, long long nowUtc,
                              std::chrono::milliseconds cycle);

    // The correction Judge would give now, for showing between boundaries; it takes no
    // reference, and while there is none the pressure now stands for it.
    ThresholdCorrection Assess(double thresholdCelsius, long long nowUtc,
                               std::chrono::milliseconds cycle) const;

    // The operator set the threshold now: the reference is the pressure now, when it is
    // fresh and plausible. Whether it was taken.
    bool TakeReference(long long nowUtc, std::chrono::milliseconds cycle);

    const std::optional<double>& Reference() const { return reference_; }

private:
    bool IsAhead(long long nowUtc) const;
    bool IsFresh(long long nowUtc, std::chrono::milliseconds cycle) const;
    bool IsJumping() const;
    bool IsUsable(long long nowUtc, std::chrono::milliseconds cycle) const;

    std::optional<double> reference_;
    std::optional<PressureReading> last_;
    std::deque<PressureReading> lastMinute_;
};

}  // namespace otbor
