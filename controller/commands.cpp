#include "controller/commands.h"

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

}  // namespace otbor
