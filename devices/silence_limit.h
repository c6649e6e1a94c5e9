#pragma once

#include <chrono>
#include <optional>

namespace otbor {

// How otbor-guard judges otbor's signs of life (the bytes of devices/output_guard.h),
// on the monotonic clock, which stands still while the computer sleeps. Nothing is
// judged until the first sign of life: before its first period the program has
// opened no pulse and given no heating permit. From then on each sign of life gives
// the program `limit` more; a write that waits for the disk gives it `diskWait` more,
// until the next sign of life; a rest (the outputs closed for a sleep or the end)
// judges nothing until the next one.
class SilenceLimit {
public:
    using Clock = std::chrono::steady_clock;

    SilenceLimit(Clock::duration limit, Clock::duration diskWait);

    void Heard(char byte, Clock::time_point at);

    // When the program counts as hung if nothing more is heard; nothing while unjudged.
    std::optional<Clock::time_point> Deadline() const { return deadline_; }
    bool InDiskWait() const { return inDiskWait_; }
    // The time since the last sign of life at `now`.
    Clock::duration SilentFor(Clock::time_point now) const { return now - lastHeard_; }

private:
    Clock::duration limit_;
    Clock::duration diskWait_;
    std::optional<Clock::time_point> deadline_;
    Clock::time_point lastHeard_{};
    bool inDiskWait_ = false;
};

}  // namespace otbor
