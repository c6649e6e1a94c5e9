#include "mqtt/retry_delay.h"

#include <algorithm>

namespace otbor::mqtt {

std::chrono::seconds RetryDelay::After(Failure failure, bool wasConnected) {
    if (wasConnected) next_ = kFirst;
    const std::chrono::seconds longest =
        failure == Failure::kUnreachable ? kLongestUnreachable : kLongestRefused;
    const std::chrono::seconds delay = std::min(next_, longest);
    next_ = std::min(next_ * 2, kLongestRefused);
    return delay;
}

}  // namespace otbor::mqtt
