#include "devices/silence_limit.h"

#include "devices/output_guard.h"

namespace otbor {

SilenceLimit::SilenceLimit(Clock::duration limit, Clock::duration diskWait)
    : limit_(limit), diskWait_(diskWait) {}

void SilenceLimit::Heard(char byte, Clock::time_point at) {
    switch (byte) {
    case kGuardAlive:
        deadline_ = at + limit_;
        inDiskWait_ = false;
        break;
    case kGuardDiskWait:
        deadline_ = at + diskWait_;
        inDiskWait_ = true;
        break;
    case kGuardResting:
        deadline_.reset();
        inDiskWait_ = false;
        break;
    default: return;  // no sign of life this version knows
    }
    lastHeard_ = at;
}

}  // namespace otbor
