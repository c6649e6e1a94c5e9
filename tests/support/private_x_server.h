#pragma once

#include <sys/types.h>

#include <string>

namespace otbor::testing {

// An X display number of this test process's own.
std::string PrivateDisplayName();

// Starts Xvfb on `display` with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") at 96 dpi
// and waits until it takes connections; -1 when it did not (another server holds the
// number, say).
pid_t StartXServer(const std::string& display, const std::string& screen = "640x700x24");

}  // namespace otbor::testing
