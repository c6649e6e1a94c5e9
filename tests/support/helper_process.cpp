#include "tests/support/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace otbor::testing {
namespace {

// `inherited`, when not -1, stays open across the exec.
pid_t StartHelperKeeping(const std::vector<std::string>& command, const std::filesystem::path& log,
                         const std::vector<std::pair<std::string, std::string>>& environment,
                         int inherited, const std::function<void()>& inChild = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        if (inherited >= 0) fcntl(inherited, F_SETFD, 0);
        for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        if (inChild) inChild();
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The first line written to `fd`, without its line feed; empty when the writer closed
// it first or wrote no whole line within kHelperStartLimit.
std::string FirstLineFrom(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kHelperStartLimit;
    std::string said;
    while (said.empty() || said.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[256];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) return {};
        said.append(chunk, static_cast<std::size_t>(got));
    }
    return said.substr(0, said.find('\n'));
}

}  // namespace

pid_t StartHelper(const std::vector<std::string>& command, const std::filesystem::path& log,
                  const std::vector<std::pair<std::string, std::string>>& environment,
                  const std::function<void()>& inChild) {
    return StartHelperKeeping(command, log, environment, -1, inChild);
}

ReadyHelper StartHelperAndWaitUntilReady(
    const std::function<std::vector<std::string>(int readyFd)>& command,
    const std::filesystem::path& log) {
    int ready[2];  // the helper writes into [1]
    if (pipe2(ready, O_CLOEXEC) != 0) return {};
    const pid_t pid = StartHelperKeeping(command(ready[1]), log, {}, ready[1]);
    close(ready[1]);
    std::string said = FirstLineFrom(ready[0]);
    close(ready[0]);
    if (said.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return {};
    }
    return {pid, std::move(said)};
}

void StopHelper(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

std::string BusAddress(const std::filesystem::path& socket) { return "unix:path=" + socket.string(); }

// dbus-daemon prints its address once it listens.
pid_t StartPrivateBus(const std::filesystem::path& socket, const std::filesystem::path& log) {
    return StartHelperAndWaitUntilReady(
               [&](int readyFd) {
                   return std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                                   "--nopidfile", "--address=" + BusAddress(socket),
                                                   "--print-address=" + std::to_string(readyFd)};
               },
               log)
        .pid;
}

}  // namespace otbor::testing
