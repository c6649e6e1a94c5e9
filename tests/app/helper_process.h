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

}  // namespace otbor::testing
