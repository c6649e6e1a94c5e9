#pragma once

#include <string>

#include "controller/control_state.h"

namespace otbor::storage_test {

// Every field of the state, named, one per line: compared as a whole, a difference shows
// which field it is.
std::string Describe(const ControlState& state);

}  // namespace otbor::storage_test
