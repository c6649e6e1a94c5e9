#pragma once

#include <chrono>

namespace otbor {

// While it lives, the processors keep out of idle states that wake slower than the
// limit: the kernel's PM QoS request through /dev/cpu_dma_latency, as real-time tools
// make it. A deep idle state takes a few hundred microseconds to wake from, and on an
// idle computer that is how late the valve's thread would close a pulse. The request
// lasts as long as the descriptor is open, so it ends with the program however it ends.
// Only root may make it as a rule; elsewhere nothing changes.
class WakeupLatencyLimit {
public:
    explicit WakeupLatencyLimit(std::chrono::microseconds limit);
    ~WakeupLatencyLimit();
    WakeupLatencyLimit(const WakeupLatencyLimit&) = delete;
    WakeupLatencyLimit& operator=(const WakeupLatencyLimit&) = delete;

    // Whether the request was made.
    bool Held() const { return fd_ >= 0; }

    static constexpr char kDevice[] = "/dev/cpu_dma_latency";

private:
    int fd_ = -1;
};

// What the valve's programs ask for while they run: no idle state at all but polling,
// so that an idle computer wakes the valve's thread as soon as a busy one does. It costs
// the idle processors' power saving while the program runs.
inline constexpr std::chrono::microseconds kValveWakeupLatency{0};

}  // namespace otbor
