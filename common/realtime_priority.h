#pragma once

#include <functional>
#include <string>

namespace otbor {

// How the event-loop thread came to run at a real-time priority, if it did.
enum class RealtimeGrant { kDirect, kRealtimeKit, kRefused };

struct RealtimeOutcome {
    RealtimeGrant grant = RealtimeGrant::kRefused;
    std::string refusal;  // for kRefused: the one line for stderr, why and how to allow it
};

// The low real-time priority asked for: above every ordinary program, below the
// audio servers and the kernel's own threads.
inline constexpr int kRealtimePriority = 10;

// Asks for SCHED_FIFO at kRealtimePriority for the calling thread: directly (root, or an
// rtprio limit), otherwise from RealtimeKit on the system bus. Threads started later
// begin at the ordinary policy (SCHED_RESET_ON_FORK). When granted, locks the program's
// memory where that is allowed, so that no page fault of the thread waits for the disk.
// Never fails: a refusal leaves everything as it was.
RealtimeOutcome RequestRealtimePriority();

// Runs `work` and returns when it has ended. A real-time thread must not compute for
// long: the ordinary programs on its core would starve, and RLIMIT_RTTIME (which
// RealtimeKit imposes) kills a real-time thread that computes longer than it allows
// without blocking. Such a thread hands the work to a thread of the ordinary policy
// and sleeps until it ends; any other thread runs it in place.
void RunAtOrdinaryPriority(const std::function<void()>& work);

}  // namespace otbor
