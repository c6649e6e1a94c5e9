#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace otbor {

// How a child ended, as wait4() tells it.
struct ChildEnd {
    int status = -1;
    rusage usage{};
    std::chrono::steady_clock::duration wallTime{};

    bool ExitedWithZero() const;
    std::chrono::nanoseconds CpuTime() const;  // user + system
    double PeakResidentMb() const;
};

// A program started in `folder` on the offscreen platform, its stdout and stderr going
// to "stdout.txt" and "stderr.txt" there. A child still running when the object goes
// away is killed, so a failed measurement never leaves a window behind.
class ChildProcess {
public:
    // `inChild`, when given, runs in the child just before exec; only async-signal-safe
    // calls may be made there (the harness has threads).
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& folder, void (*inChild)() = nullptr);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits up to `limit` for the child to end by itself; nullopt if it did not, and
    // then it has been killed.
    std::optional<ChildEnd> Wait(std::chrono::seconds limit);

    // Asks the child to end as an operator's system would, with SIGTERM, then waits.
    std::optional<ChildEnd> Terminate(std::chrono::seconds limit);

    // The CPU time all its threads have used so far, to the nanosecond, where rusage
    // counts only at the end; negative when the clock cannot be read.
    std::chrono::nanoseconds CpuTimeSoFar() const;

    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace otbor
