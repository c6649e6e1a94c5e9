#include "tests/support/private_x_server.h"

#include "tests/support/helper_process.h"

namespace otbor::testing {

PrivateXServer StartXServer(const std::string& screen) {
    // -noreset: the server would reset each time its last client leaves, between one
    // program of a test and the next.
    const ReadyHelper server = StartHelperAndWaitUntilReady(
        [&](int readyFd) {
            return std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(readyFd),
                                            "-screen", "0", screen, "-dpi", "96", "-nolisten", "tcp",
                                            "-noreset"};
        },
        "/dev/null");
    if (server.pid <= 0) return {};
    return {server.pid, ":" + server.said};
}

}  // namespace otbor::testing
