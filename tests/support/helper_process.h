#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace otbor::testing {

// How long a helper may take to come up on a machine busy with other builds and tests:
// a guard against hanging, after which the test fails (a slow helper is no reason to
// leave a test unrun).
inline constexpr std::chrono::seconds kHelperStartLimit{60};

// Starts `command` (its program named by its full path) as a helper of the tests: a bus,
// a mocked service, an X server. It goes away with the test program, however that ends;
// its stdout and stderr go to `log`, and `environment` is set for it alone. `inChild`
// runs in the new process just before the exec.
pid_t StartHelper(const std::vector<std::string>& command, const std::filesystem::path& log,
                  const std::vector<std::pair<std::string, std::string>>& environment = {},
                  const std::function<void()>& inChild = {});

// A helper that has said it is ready, and what it said (its first line); pid -1 when
// it ended first or said nothing within kHelperStartLimit.
struct ReadyHelper {
    pid_t pid = -1;
    std::string said;
};

// Starts a helper that writes a line to a descriptor once it is ready (Xvfb's
// -displayfd, dbus-daemon's --print-address): `command` is given the descriptor's
// number. Returns when the line has come, so nothing waits on a guess.
ReadyHelper StartHelperAndWaitUntilReady(
    const std::function<std::vector<std::string>(int readyFd)>& command,
    const std::filesystem::path& log);

// Asks a helper started by StartHelper to end, and waits until it has.
void StopHelper(pid_t pid);

// The address of a bus that listens on `socket`.
std::string BusAddress(const std::filesystem::path& socket);

// Starts a D-Bus daemon of the tests' own on `socket` (a session bus, or one that stands
// in for the system bus) and waits until it listens; -1 when it did not.
pid_t StartPrivateBus(const std::filesystem::path& socket, const std::filesystem::path& log);

}  // namespace otbor::testing
