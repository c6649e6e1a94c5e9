#pragma once

#include "sim/fast_controller.h"

namespace otbor::testing {

// The tests drive the controller on a fake clock as otbor-sim's closed loop does.
using sim::FastController;

}  // namespace otbor::testing
