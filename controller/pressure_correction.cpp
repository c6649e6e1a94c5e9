#include "controller/pressure_correction.h"

#include <algorithm>
#include <cmath>

#include "controller/reading_time.h"

namespace otbor {
namespace {

// NIST: ethanol's enthalpy of vaporisation at its normal boiling point, J/mol.
constexpr double kHeatOfVaporisation = 38560;
constexpr double kGasConstant = 8.314462618;  // J/(mol·K)
constexpr double kZeroCelsius = 273.15;       // K

// A reference that cannot be right (not a number, or a pressure no barometer gives
// where a column runs) would move the threshold by NaN or by degrees: there is none.
std::optional<double> PlausibleReference(std::optional<double> reference) {
    if (reference && IsPlausiblePressure(*reference)) return reference;
    return std::nullopt;
}

// The reading's time is checked before any arithmetic on it; a pressure that is no
// number cannot be judged at all. What remains may still be implausible, and is shown so.
bool CanBeJudged(const PressureReading& reading) {
    return std::isfinite(reading.hectopascals) && IsPlausibleReadingTime(reading.utcSeconds);
}

}  // namespace

double BoilingPointShift(double thresholdCelsius, double referenceHpa, double nowHpa) {
    const double t0 = thresholdCelsius + kZeroCelsius;
    const double t = 1 / (1 / t0 - kGasConstant / kHeatOfVaporisation * std::log(nowHpa / referenceHpa));
    return t - t0;
}

PressureCorrector::PressureCorrector(std::optional<double> reference)
    : reference_(PlausibleReference(reference)) {}

double AtStandardPressure(double celsius, double hPa) {
    return celsius + BoilingPointShift(celsius, hPa, kStandardHpa);
}

void PressureCorrector::Observe(const std::optional<PressureReading>& reading) {
    if (!reading || !CanBeJudged(*reading) || (last_ && *reading == *last_)) return;
    last_ = reading;
    lastMinute_.push_back(*reading);
    while (!lastMinute_.empty() && lastMinute_.front().utcSeconds < reading->utcSeconds - kJumpWindow) {
        lastMinute_.pop_front();
    }
}

bool PressureCorrector::IsAhead(long long nowUtc) const { return last_ && last_->utcSeconds > nowUtc + kAheadLimit; }

// Neither too old nor from a time still to come.
bool PressureCorrector::IsFresh(long long nowUtc, std::chrono::milliseconds cycle) const {
    const long long oldest =
        nowUtc - std::chrono::duration_cast<std::chrono::seconds>(cycle).count() - kFreshMargin;
    return last_ && last_->utcSeconds >= oldest && !IsAhead(nowUtc);
}

bool PressureCorrector::IsJumping() const {
    const auto [low, high] = std::minmax_element(
        lastMinute_.begin(), lastMinute_.end(),
        [](const PressureReading& a, const PressureReading& b) { return a.hectopascals < b.hectopascals; });
    return low != lastMinute_.end() && high->hectopascals - low->hectopascals > kJump;
}

bool PressureCorrector::IsUsable(long long nowUtc, std::chrono::milliseconds cycle) const {
    return IsFresh(nowUtc, cycle) && IsPlausiblePressure(last_->hectopascals) && !IsJumping();
}

ThresholdCorrection PressureCorrector::Judge(double thresholdCelsius, long long nowUtc,
                                             std::chrono::milliseconds cycle) {
    if (!reference_ && IsUsable(nowUtc, cycle)) reference_ = last_->hectopascals;
    return Assess(thresholdCelsius, nowUtc, cycle);
}

ThresholdCorrection PressureCorrector::Assess(double thresholdCelsius, long long nowUtc,
                                              std::chrono::milliseconds cycle) const {
    using State = ThresholdCorrection::State;
    ThresholdCorrection correction;
    correction.pressure = last_;
    if (!last_) return correction;
    correction.reference = reference_;
    if (IsAhead(nowUtc)) {
        correction.state = State::kAhead;
    } else if (!IsFresh(nowUtc, cycle)) {
        correction.state = State::kStale;
    } else if (!IsPlausiblePressure(last_->hectopascals)) {
        correction.state = State::kImplausible;
    } else if (IsJumping()) {
        correction.state = State::kJumping;
    } else {
        correction.reference = reference_.value_or(last_->hectopascals);
        const double shift =
            BoilingPointShift(thresholdCelsius, *correction.reference, last_->hectopascals);
        // A shift that is no number (from a threshold that is none) is refused too.
        if (!(std::fabs(shift) <= kLimit)) {
            correction.state = State::kBeyondLimit;
            correction.wouldShift = shift;
        } else {
            correction.state = State::kApplied;
            correction.shift = shift;
        }
    }
    return correction;
}

bool PressureCorrector::TakeReference(long long nowUtc, std::chrono::milliseconds cycle) {
    if (!IsFresh(nowUtc, cycle) || !IsPlausiblePressure(last_->hectopascals)) return false;
    reference_ = last_->hectopascals;
    return true;
}

}  // namespace otbor
