#pragma once

#include <istream>
#include <string>

#include "controller/control_state.h"

// The state file: thirteen lines of texts and spinner positions, each ended by CR LF.

namespace otbor {

std::string StateFileText(const ControlState& state);

// Applies the lines of a state file in order. A line that cannot be applied leaves its
// field as it was; a short file leaves the fields of its missing lines as they were.
void ApplyStateFile(ControlState& state, std::istream& input);

}  // namespace otbor
