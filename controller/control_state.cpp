#include "controller/control_state.h"

#include "controller/text_forms.h"

namespace otbor {

std::string SetpointText(int index, int position) {
    if (index == kAlarmVolumeSpinner) return std::to_string(position);
    return NumberText(position / 10.0);
}

bool InSpinnerRange(int index, long long position) {
    const SpinnerLimits& limits = kSpinners.at(static_cast<std::size_t>(index));
    return position >= limits.low && position <= limits.high;
}

bool MoveSpinner(ControlState& state, int index, int position) {
    int& current = state.V.at(static_cast<std::size_t>(index));
    if (current == position) return false;
    current = position;
    state.T2[static_cast<std::size_t>(index)] = SetpointText(index, position);
    return true;
}

}  // namespace otbor
