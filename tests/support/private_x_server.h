#pragma once

#include <sys/types.h>

#include <string>

namespace otbor::testing {

// An Xvfb of the test's own, on a display number no other server holds.
struct PrivateXServer {
    pid_t pid = -1;
    std::string display;  // ":N"
};

// Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") at 96 dpi and returns
// once it takes connections; pid -1 when it did not come up. The server picks the
// number itself (-displayfd), so tests running side by side never meet on one display.
PrivateXServer StartXServer(const std::string& screen = "640x700x24");

}  // namespace otbor::testing
