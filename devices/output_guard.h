#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace otbor {

// Keeps the outputs safe when this program dies without closing them (SIGKILL, a crash)
// or hangs: a small program of its own, otbor-guard, waits beside it in a session of its
// own and writes every output's closed level (0: the valve closed, the heater's permit
// withdrawn) the moment this process is gone. The program's event loop tells it every
// period that it lives (TellAlive); a guard that hears nothing for the silence limit
// kills this process with SIGKILL, which ends a stopped one too, waits for it to be
// gone, writes the outputs closed and leaves a record of the stop in the data
// directory (storage/hang_record.h). An orderly end dismisses it, and it then writes
// nothing. It opens the ports only after this process has ended, so it never keeps the
// next start from opening them, and never writes them while this process runs.
//
// `portSpecs` are the outputs as the command line names them (ppdev:/dev/parport0,
// gpio:CHIP:LINE[:active-low], trace:FILE...), each already opened by this program;
// "auto" must be given as the port it found. Serial lines need no writing (HUPCL drops
// them when the kernel closes the port), but a hung program holding them must still be
// stopped; none has nothing to close. Trace lines are written on the clock that counts
// from `origin`, the program's.
class OutputGuard {
public:
    struct Task {
        std::filesystem::path program{};
        std::vector<std::string> portSpecs{};
        std::chrono::steady_clock::time_point origin{};
        std::filesystem::path dataDirectory{};
        std::chrono::milliseconds silenceLimit{0};
    };

    // Starts the guard and waits until it watches.
    explicit OutputGuard(const Task& task);
    // The orderly end: the guard writes nothing.
    ~OutputGuard();
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;

    enum class State {
        kNothingToGuard,
        kWatching,
        kNotStarted,  // it could not be started, or did not answer
        kReplacing,   // it ended while the program ran, and another is on its way
    };
    State CurrentState() const { return state_; }

    // Empty while the guard watches (or there is nothing to guard); otherwise why none
    // does, in Russian, for the operator.
    const std::string& Problem() const { return problem_; }

    // Once a period, before TellAlive: a guard that has ended is replaced by a new one,
    // and a new one that has begun to watch is taken as the guard. Never waits.
    void Keep();

    // The signs of life, none of which waits: the program's event loop lives, and the
    // guard gives it the silence limit from now on; a write that may wait for the disk
    // begins, and the guard gives it kDiskWaitAllowance; the outputs are closed for a
    // sleep or the end, and the guard judges nothing until the next TellAlive.
    void TellAlive() const;
    void TellDiskWait() const;
    void TellResting() const;

private:
    std::string Spawn();
    std::string AwaitWatching();
    void Abandon();
    void Tell(char byte) const;

    std::vector<std::string> arguments_;  // empty when there is nothing to guard
    std::filesystem::path program_;
    int channel_ = -1;  // this end of the socket the guard watches
    pid_t pid_ = -1;
    State state_ = State::kNothingToGuard;
    std::string problem_;
};

// The guard program beside this process's own executable.
std::filesystem::path GuardProgramBesideThisOne();

// How long a write that waits for the disk may take before the program counts as hung:
// a USB stick's fsync can take seconds, far more than the silence limit.
inline constexpr std::chrono::seconds kDiskWaitAllowance{30};

// The byte that dismisses the guard, the one it answers with once it watches, and the
// signs of life (devices/silence_limit.h).
inline constexpr char kGuardDismissed = 'q';
inline constexpr char kGuardWatching = 'w';
inline constexpr char kGuardAlive = 'a';
inline constexpr char kGuardDiskWait = 'd';
inline constexpr char kGuardResting = 'r';

}  // namespace otbor
