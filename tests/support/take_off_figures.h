#pragma once

#include "tests/support/closed_loop_run.h"

namespace otbor::testing {

// How well a run's take-off followed the column, from the first take-off to the tails.
struct TakeOffFigures {
    // Minutes the take-off ran more than 10 % above what the column separated.
    double overTakingMinutes = 0;
    // Minutes the take-off was shut with the packing above its threshold and tolerance
    // (the dephlegmator not too warm).
    double toleranceStopMinutes = 0;
    double cleanBodyMl = 0;
};

TakeOffFigures TakeOffFiguresOf(const ClosedLoopRun& run);

}  // namespace otbor::testing
