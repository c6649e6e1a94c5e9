#include "tests/app/private_x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "tests/support/wait_for.h"

namespace otbor::testing {

using namespace std::chrono_literals;

std::string PrivateDisplayName() { return ":" + std::to_string(100 + getpid() % 800); }

pid_t StartXServer(const std::string& display) {
    const pid_t server = fork();
    if (server == 0) {
        freopen("/dev/null", "w", stderr);
        execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x700x24", "-dpi", "96",
              "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(1);
    if (!WaitFor([&] { return std::filesystem::exists(socket); }, 10s)) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        return -1;
    }
    return server;
}

}  // namespace otbor::testing
