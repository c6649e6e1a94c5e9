#include "tests/support/helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "tests/support/wait_for.h"

namespace otbor::testing {

using namespace std::chrono_literals;

pid_t StartHelper(const std::vector<std::string>& command, const std::filesystem::path& log,
                  const std::vector<std::pair<std::string, std::string>>& environment) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void StopHelper(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string BusAddress(const std::filesystem::path& socket) { return "unix:path=" + socket.string(); }

pid_t StartPrivateBus(const std::filesystem::path& socket, const std::filesystem::path& log) {
    const pid_t bus = StartHelper(
        {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + BusAddress(socket)}, log);
    if (WaitFor([&] { return std::filesystem::exists(socket); }, 10s)) return bus;
    StopHelper(bus);
    return -1;
}

}  // namespace otbor::testing
