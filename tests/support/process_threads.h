#pragma once

#include <sys/types.h>

#include <string>

namespace otbor::testing {

// The id of the thread of `process` whose name (/proc/…/comm) is `name`; 0 when it has
// none of that name, or no longer runs.
pid_t ThreadNamed(pid_t process, const std::string& name);

}  // namespace otbor::testing
