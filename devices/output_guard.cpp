#include "devices/output_guard.h"

#include <cerrno>
#include <csignal>
#include <optional>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/system_error_text.h"
#include "devices/valve_outputs.h"

extern char** environ;

namespace otbor {
namespace {

// Long enough for a loaded machine (or a sanitized build) to start a small program.
constexpr int kStartTimeoutMs = 10'000;

bool NeedsGuard(std::string_view portSpec) {
    const std::optional<PortSpec> port = ParsePortSpec(portSpec);
    if (!port) return false;
    switch (port->kind) {
    case PortKind::kPpdev:
    case PortKind::kIoPort:
    case PortKind::kGpio:
    case PortKind::kTrace: return true;
    case PortKind::kSerial:  // the kernel drops the lines as it closes the port
    case PortKind::kNone:
    case PortKind::kAuto: break;
    }
    return false;
}

// A guard left blocking what the starting thread blocks, or ignoring what this program
// ignores (started in the background by a shell), could not be ended by `kill`; in its
// own process group, a Ctrl+C meant for this program does not end it too.
struct SpawnSettings {
    SpawnSettings() {
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t termination;
        sigemptyset(&termination);
        for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&termination, signal);
        posix_spawnattr_setsigdefault(&attributes, &termination);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETPGROUP);
        posix_spawn_file_actions_init(&files);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
};

// Whether the guard said it watches; the text of what went wrong otherwise.
std::string AwaitWatching(int channel) {
    pollfd answer{.fd = channel, .events = POLLIN, .revents = 0};
    int ready = 0;
    do {
        ready = ::poll(&answer, 1, kStartTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return "программа защиты не ответила";
    char byte = 0;
    if (ready < 0 || ::recv(channel, &byte, 1, 0) != 1 || byte != kGuardWatching) {
        return "программа защиты завершилась сразу после запуска";
    }
    return {};
}

}  // namespace

OutputGuard::OutputGuard(const std::filesystem::path& guardProgram,
                         const std::vector<std::string>& portSpecs,
                         std::chrono::steady_clock::time_point origin) {
    std::vector<std::string> arguments{
        guardProgram.filename().string(), std::to_string(::getpid()),
        std::to_string(std::chrono::nanoseconds(origin.time_since_epoch()).count())};
    for (const std::string& port : portSpecs) {
        if (NeedsGuard(port)) arguments.push_back(port);
    }
    if (arguments.size() == 3) return;  // nothing to close
    const std::string problem = Start(guardProgram, arguments);
    if (!problem.empty()) problem_ = guardProgram.string() + ": " + problem;
}

std::string OutputGuard::Start(const std::filesystem::path& guardProgram,
                               const std::vector<std::string>& arguments) {
    int ends[2];
    // Close-on-exec: a program started later must not hold this end open, or the guard
    // would never see this one end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return SystemErrorText(errno);
    }
    SpawnSettings settings;
    // The guard's end becomes its standard input (dup2 clears close-on-exec on it).
    posix_spawn_file_actions_adddup2(&settings.files, ends[1], STDIN_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, guardProgram.c_str(), &settings.files,
                                    &settings.attributes, argv.data(), environ);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        return SystemErrorText(error);
    }
    channel_ = ends[0];
    std::string problem = AwaitWatching(channel_);
    if (!problem.empty()) {
        ::close(channel_);
        channel_ = -1;
    }
    return problem;
}

OutputGuard::~OutputGuard() {
    if (channel_ < 0) return;
    // MSG_NOSIGNAL: a guard that is already gone must not take this program with it.
    ::send(channel_, &kGuardDismissed, 1, MSG_NOSIGNAL);
    ::close(channel_);
}

std::filesystem::path GuardProgramBesideThisOne() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "otbor-guard";
}

}  // namespace otbor
