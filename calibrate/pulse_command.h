#pragma once

#include "calibrate/calibrate_command_line.h"

namespace otbor {

// `otbor-calibrate --port PORT --open MS --pulses N`: takes the directory and the device
// as otbor does (and refuses to start while otbor holds either), gives the pulses with
// their progress on stdout, and closes the valve however it ends: the last pulse, a
// termination signal, a coming sleep or shutdown, a failed write. The status is 0 when
// every pulse was given.
int RunPulses(const PulseRequest& request, int argc, char* argv[]);

}  // namespace otbor
