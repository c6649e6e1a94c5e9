#include "common/wakeup_latency_limit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace otbor {

// The device takes the limit as a 32-bit number of microseconds.
WakeupLatencyLimit::WakeupLatencyLimit(std::chrono::microseconds limit) {
    fd_ = ::open(kDevice, O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    const std::int32_t microseconds = static_cast<std::int32_t>(limit.count());
    if (::write(fd_, &microseconds, sizeof microseconds) != static_cast<ssize_t>(sizeof microseconds)) {
        ::close(fd_);
        fd_ = -1;
    }
}

WakeupLatencyLimit::~WakeupLatencyLimit() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace otbor
