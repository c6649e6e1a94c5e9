#pragma once

#include <sys/types.h>

#include <string>

namespace otbor::testing {

// An X display number of this test process's own.
std::string PrivateDisplayName();

// Starts Xvfb on `display` and waits until it takes connections; -1 when it did not
// (another server holds the number, say).
pid_t StartXServer(const std::string& display);

}  // namespace otbor::testing
