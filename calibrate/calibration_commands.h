#pragma once

#include "calibrate/calibrate_command_line.h"
#include "common/command_line_text.h"

namespace otbor {

// The calibration's own commands: what they print and the status they end with (0
// done, 1 refused or failed). --fit and --remove refuse while otbor runs in the
// directory, so that the flow never changes under a running controller.
EarlyExit RunFit(const FitRequest& request);
EarlyExit RunShow(const ShowRequest& request);
EarlyExit RunRemove(const RemoveRequest& request);

}  // namespace otbor
