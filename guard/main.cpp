// otbor-guard PARENT_PID ORIGIN_NS PORT...: started by otbor (devices/output_guard.h) with
// its end of a socket as standard input. It answers that it watches, then waits: a byte
// is otbor's orderly end, and nothing is written; the end of the socket without one means
// otbor died (SIGKILL, a crash), and every PORT is written closed as otbor would at its
// start. ORIGIN_NS is otbor's start on the monotonic clock, which trace times count from.

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/standard_descriptors.h"
#include "devices/output_guard.h"
#include "devices/valve_outputs.h"

namespace {

using otbor::PortSpec;

struct GuardTask {
    pid_t parent = 0;
    std::chrono::steady_clock::time_point origin{};
    std::vector<PortSpec> ports;
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<GuardTask> ParseTask(int argc, char* argv[]) {
    if (argc < 4) return std::nullopt;
    const auto parent = ParseNumber<pid_t>(argv[1]);
    const auto origin = ParseNumber<std::int64_t>(argv[2]);
    if (!parent || !origin) return std::nullopt;
    GuardTask task{.parent = *parent,
                   .origin = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(*origin)),
                   .ports = {}};
    for (int i = 3; i < argc; ++i) {
        const auto port = otbor::ParsePortSpec(argv[i]);
        if (!port) return std::nullopt;
        task.ports.push_back(*port);
    }
    return task;
}

// A byte from otbor: an orderly end. The end of the socket: otbor is gone.
bool ParentDismissed() {
    char byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 && byte == otbor::kGuardDismissed;
}

// The socket ends while the kernel closes otbor's descriptors, and the port's own
// descriptor (with its lock, its ppdev claim, its GPIO line) may not be closed yet;
// the process has ended only once all of them are. `watched` is a pidfd taken while
// otbor was alive, or -1 where the kernel gives none: then this process's parent
// changes once otbor has ended.
void AwaitParentsEnd(int watched, pid_t parent) {
    if (watched < 0) {
        while (::getppid() == parent) ::usleep(500);
        return;
    }
    pollfd ended{.fd = watched, .events = POLLIN, .revents = 0};
    while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
}

int WatchParent(pid_t parent) {
    const int watched = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
    // Already gone before the pidfd was taken: the number may name another process now.
    if (watched >= 0 && ::getppid() != parent) {
        ::close(watched);
        return -1;
    }
    return watched;
}

bool StandardInputIsASocket() {
    struct stat input {};
    return ::fstat(STDIN_FILENO, &input) == 0 && S_ISSOCK(input.st_mode);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Whatever otbor's descriptors came along would keep its ports open and locked.
    ::close_range(3, ~0U, 0);
    // Without otbor's socket there is nothing to hear: a pidfd on a closed standard input
    // would be read as it, and the outputs written at otbor's orderly end.
    if (!otbor::OpenMissingStandardDescriptors()) return 2;
    const std::optional<GuardTask> task = ParseTask(argc, argv);
    if (!task || !StandardInputIsASocket()) {
        std::fputs("otbor-guard: запускается программой otbor: otbor-guard PID НАЧАЛО ПОРТ...\n", stderr);
        return 2;
    }
    const int watched = WatchParent(task->parent);
    ::send(STDIN_FILENO, &otbor::kGuardWatching, 1, MSG_NOSIGNAL);
    if (ParentDismissed()) return 0;
    AwaitParentsEnd(watched, task->parent);
    int status = 0;
    for (const PortSpec& port : task->ports) {
        // Opening an output writes it closed; destroying it writes nothing more.
        const auto output = otbor::OpenValveOutput(port, task->origin);
        if (!output->IsOpen() || !output->Problem().empty()) {
            std::fprintf(stderr, "otbor-guard: выход не закрыт после аварийного завершения otbor: %s\n",
                         output->Problem().c_str());
            status = 1;
        }
    }
    return status;
}
