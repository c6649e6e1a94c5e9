#include "controller/commands.h"

#include <algorithm>
#include <cmath>

#include "controller/decimal_digits.h"

namespace otbor {

void ResetAlarm(ControlState& state) {
    state.volu = "0";
    state.TimeRest = "0";
}

void ResetStatistics(ControlState& state) {
    state.ciklov = "0";
    state.cici = "1";  // the tick after the reset then counts the second period
    state.ml = "0";
    state.srotb = "0";
}

std::optional<int> PackingThresholdPositionOf(std::string_view average) {
    std::optional<DecimalDigits> digits = DigitsOfText(average);
    if (!digits) return std::nullopt;
    RoundDigitsDown(*digits, 1);
    const SpinnerLimits& limits = kSpinners[kPackingThresholdSpinner];
    const long long tenths = std::llround(ValueOf(*digits) * 10);
    return static_cast<int>(std::clamp<long long>(tenths, limits.low, limits.high));
}

}  // namespace otbor
