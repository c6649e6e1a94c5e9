#include "tests/support/private_x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <sstream>

#include "tests/support/helper_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {

using namespace std::chrono_literals;

std::string PrivateDisplayName() { return ":" + std::to_string(100 + getpid() % 800); }

namespace {

// Whether the server on `display` is `server` (its lock file names it: a stale socket of
// an earlier server, or another test's server on the same number, is not) and takes
// connections.
bool ServerIsUp(const std::string& display, pid_t server) {
    std::istringstream lock(ReadFile("/tmp/.X" + display.substr(1) + "-lock"));
    pid_t owner = -1;
    if (!(lock >> owner) || owner != server) return false;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

}  // namespace

pid_t StartXServer(const std::string& display, const std::string& screen) {
    // -noreset: the server would reset when the last client, ServerIsUp's, leaves.
    const pid_t server = StartHelper({"/usr/bin/Xvfb", display, "-screen", "0", screen, "-dpi", "96",
                                      "-nolisten", "tcp", "-noreset"},
                                     "/dev/null");
    if (!WaitFor([&] { return ServerIsUp(display, server); }, 10s)) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return -1;
    }
    return server;
}

}  // namespace otbor::testing
