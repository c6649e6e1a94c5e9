#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace otbor {

// Keeps the outputs safe when this program dies without closing them (SIGKILL, a crash):
// a small program of its own, otbor-guard, waits beside it in a process group of its own
// and writes every output's closed level (0: the valve closed, the heater's permit
// withdrawn) the moment this process is gone. An orderly end dismisses it, and it then
// writes nothing. It opens the ports only after this process has ended, so it never
// keeps the next start from opening them.
//
// `portSpecs` are the outputs as the command line names them (ppdev:/dev/parport0,
// gpio:CHIP:LINE[:active-low], trace:FILE...), each already opened by this program;
// "auto" must be given as the port it found. Serial lines need no guard (HUPCL drops
// them when the kernel closes the port), and none has nothing to close: both are passed
// over. Trace lines are written on the clock that counts from `origin`, the program's.
class OutputGuard {
public:
    OutputGuard(const std::filesystem::path& guardProgram, const std::vector<std::string>& portSpecs,
                std::chrono::steady_clock::time_point origin);
    // The orderly end: the guard writes nothing.
    ~OutputGuard();
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;

    // Empty while the guard watches (or there is nothing to guard); otherwise why it
    // could not be started, in Russian, for the operator.
    const std::string& Problem() const { return problem_; }

private:
    std::string Start(const std::filesystem::path& guardProgram,
                      const std::vector<std::string>& arguments);

    int channel_ = -1;  // this end of the socket the guard watches
    std::string problem_;
};

// The guard program beside this process's own executable.
std::filesystem::path GuardProgramBesideThisOne();

// The byte that dismisses the guard, and the one it answers with once it watches.
inline constexpr char kGuardDismissed = 'q';
inline constexpr char kGuardWatching = 'w';

}  // namespace otbor
