#include "controller/cycle_length.h"

#include <algorithm>

#include "controller/text_forms.h"

namespace otbor {
namespace {

constexpr double kLongestMilliseconds = std::chrono::duration<double, std::milli>(kLongestCycle).count();

// False for what is no number too.
bool IsCycleLength(double milliseconds) { return milliseconds >= 0 && milliseconds <= kLongestMilliseconds; }

}  // namespace

std::chrono::milliseconds CycleLength(const ControlState& state, std::chrono::milliseconds period) {
    const double periods = LenientNumber(state.T2[0]) + 1;
    double length = periods * LenientNumber(state.cikl);
    if (!IsCycleLength(length)) length = periods * static_cast<double>(period.count());
    return std::chrono::milliseconds(static_cast<long long>(std::min(length, kLongestMilliseconds)));
}

}  // namespace otbor
