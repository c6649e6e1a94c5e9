#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace otbor::testing {

// The id of the thread of `process` whose name (/proc/…/comm) is `name`; 0 when it has
// none of that name, or no longer runs.
pid_t ThreadNamed(pid_t process, const std::string& name);

// The child process of `parent` whose name is `name`; 0 when it has none.
pid_t ChildNamed(pid_t parent, const std::string& name);

// The signals the main thread of `process` blocks (SigBlk: bit n - 1 for signal n), and
// those the process ignores (SigIgn).
std::uint64_t BlockedSignals(pid_t process);
std::uint64_t IgnoredSignals(pid_t process);

// SIGHUP, SIGINT and SIGTERM among those bits: the ones the programs hold back.
inline constexpr std::uint64_t kTerminationSignalBits =
    1u << (SIGHUP - 1) | 1u << (SIGINT - 1) | 1u << (SIGTERM - 1);

// Whether `process` has ended (gone, or a zombie not yet reaped).
bool Ended(pid_t process);

// Whether `process` is stopped by a signal (SIGSTOP): SIGSTOP takes effect a moment after kill().
bool Stopped(pid_t process);

}  // namespace otbor::testing
