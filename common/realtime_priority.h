#pragma once

#include <sys/types.h>

#include <string>

namespace otbor {

// How a thread came to run at a real-time priority, if it did.
enum class RealtimeGrant { kDirect, kRealtimeKit, kRefused };

struct RealtimeOutcome {
    RealtimeGrant grant = RealtimeGrant::kRefused;
    std::string refusal;  // for kRefused: the one line for stderr, why and how to allow it
};

// The low real-time priority asked for: above every ordinary program, below the
// audio servers and the kernel's own threads.
inline constexpr int kRealtimePriority = 10;

// Asks for SCHED_FIFO at kRealtimePriority for the thread `thread` of this process (a
// thread that only waits and writes: RLIMIT_RTTIME, which RealtimeKit imposes, kills a
// real-time thread that computes long without blocking): directly (root, or an rtprio
// limit), otherwise from RealtimeKit on the system bus. Threads it starts later begin at
// the ordinary policy (SCHED_RESET_ON_FORK). When granted, locks the program's memory
// where that is allowed, so that no page fault of the thread waits for the disk. Never
// fails: a refusal leaves everything as it was.
RealtimeOutcome RequestRealtimePriority(pid_t thread);

}  // namespace otbor
