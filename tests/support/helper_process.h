#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace otbor::testing {

// Starts `command` (its program named by its full path) as a helper of the tests: a bus,
// a mocked service, an X server. It goes away with the test program, however that ends;
// its stdout and stderr go to `log`, and `environment` is set for it alone.
pid_t StartHelper(const std::vector<std::string>& command, const std::filesystem::path& log,
                  const std::vector<std::pair<std::string, std::string>>& environment = {});

// Asks a helper started by StartHelper to end, and waits until it has.
void StopHelper(pid_t pid);

// The address of a bus that listens on `socket`.
std::string BusAddress(const std::filesystem::path& socket);

// Starts a D-Bus daemon of the tests' own on `socket` (a session bus, or one that stands
// in for the system bus) and waits until it listens; -1 when it did not.
pid_t StartPrivateBus(const std::filesystem::path& socket, const std::filesystem::path& log);

}  // namespace otbor::testing
