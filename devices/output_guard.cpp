#include "devices/output_guard.h"

#include <cerrno>
#include <csignal>
#include <optional>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devices/system_error_text.h"
#include "devices/valve_outputs.h"

extern char** environ;

namespace otbor {
namespace {

// Long enough for a loaded machine (or a sanitized build) to start a small program.
constexpr int kStartTimeoutMs = 10'000;

// What the guard does for an output: writes it closed once the program is gone, only
// stops a hung program (the kernel drops a serial port's lines as it closes the port
// with the program), or nothing at all.
enum class GuardDuty { kNone, kStopHung, kWriteClosed };

GuardDuty DutyFor(std::string_view portSpec) {
    const std::optional<PortSpec> port = ParsePortSpec(portSpec);
    if (!port) return GuardDuty::kNone;
    switch (port->kind) {
    case PortKind::kPpdev:
    case PortKind::kIoPort:
    case PortKind::kGpio:
    case PortKind::kTrace: return GuardDuty::kWriteClosed;
    case PortKind::kSerial: return GuardDuty::kStopHung;
    case PortKind::kNone:
    case PortKind::kAuto: break;
    }
    return GuardDuty::kNone;
}

// A guard left blocking what the starting thread blocks, or ignoring what this program
// ignores (started in the background by a shell), could not be ended by `kill`. In a
// session of its own, a Ctrl+C meant for this program does not end it too, and it is
// never in a process group that the end of this program orphans while it is stopped
// (which the kernel would end with SIGHUP).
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
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETSID);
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

std::string EndText(int status) {
    if (WIFSIGNALED(status)) return "убита сигналом " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "завершилась с кодом " + std::to_string(WEXITSTATUS(status));
    return "завершилась";
}

// How the guard `pid` ended, once it has (it is then reaped); nothing while it runs,
// stopped or not.
std::optional<std::string> EndOf(pid_t pid) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == 0 || (ended < 0 && errno == EINTR)) return std::nullopt;
    return ended == pid ? EndText(status) : "завершилась";
}

}  // namespace

OutputGuard::OutputGuard(const Task& task) : program_(task.program) {
    std::vector<std::string> arguments{
        task.program.filename().string(), std::to_string(::getpid()),
        std::to_string(std::chrono::nanoseconds(task.origin.time_since_epoch()).count()),
        std::to_string(task.silenceLimit.count()), task.dataDirectory.string()};
    bool duty = false;
    for (const std::string& port : task.portSpecs) {
        const GuardDuty portDuty = DutyFor(port);
        if (portDuty == GuardDuty::kWriteClosed) arguments.push_back(port);
        duty |= portDuty != GuardDuty::kNone;
    }
    if (!duty) return;  // nothing to close, nothing to stop
    arguments_ = std::move(arguments);
    std::string problem = Spawn();
    if (problem.empty()) problem = AwaitWatching();
    if (problem.empty()) {
        state_ = State::kWatching;
        return;
    }
    Abandon();
    state_ = State::kNotStarted;
    problem_ = program_.string() + ": " + problem;
}

std::string OutputGuard::Spawn() {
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
    for (const std::string& argument : arguments_) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program_.c_str(), &settings.files, &settings.attributes,
                                    argv.data(), environ);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        return SystemErrorText(error);
    }
    channel_ = ends[0];
    pid_ = pid;
    return {};
}

// Whether the guard said it watches; the text of what went wrong otherwise.
std::string OutputGuard::AwaitWatching() {
    pollfd answer{.fd = channel_, .events = POLLIN, .revents = 0};
    int ready = 0;
    do {
        ready = ::poll(&answer, 1, kStartTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return "программа защиты не ответила";
    char byte = 0;
    if (ready < 0 || ::recv(channel_, &byte, 1, 0) != 1 || byte != kGuardWatching) {
        return "программа защиты завершилась сразу после запуска";
    }
    return {};
}

// A guard given up is killed before its socket is closed: seeing the socket end, it
// would take this program for dead.
void OutputGuard::Abandon() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (channel_ >= 0) ::close(channel_);
    channel_ = -1;
}

void OutputGuard::Keep() {
    if (arguments_.empty()) return;
    if (pid_ > 0) {
        if (const std::optional<std::string> end = EndOf(pid_)) {
            pid_ = -1;
            Abandon();
            if (state_ == State::kWatching) {
                state_ = State::kReplacing;
                problem_ = "программа защиты " + program_.filename().string() + " " + *end +
                           ", запускается новая";
            }
        }
    }
    if (pid_ < 0) {
        if (const std::string problem = Spawn(); !problem.empty()) {
            state_ = State::kNotStarted;
            problem_ = program_.string() + ": " + problem;
        }
        return;
    }
    if (state_ == State::kWatching) return;
    char byte = 0;
    if (::recv(channel_, &byte, 1, MSG_DONTWAIT) == 1 && byte == kGuardWatching) {
        state_ = State::kWatching;
        problem_.clear();
    }
}

void OutputGuard::Tell(char byte) const {
    // MSG_NOSIGNAL: a guard that is already gone must not take this program with it;
    // MSG_DONTWAIT: nor may one stopped long enough to fill the socket stop its loop.
    if (channel_ >= 0) ::send(channel_, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void OutputGuard::TellAlive() const { Tell(kGuardAlive); }
void OutputGuard::TellDiskWait() const { Tell(kGuardDiskWait); }
void OutputGuard::TellResting() const { Tell(kGuardResting); }

OutputGuard::~OutputGuard() {
    if (channel_ < 0) return;
    Tell(kGuardDismissed);
    ::close(channel_);
}

std::filesystem::path GuardProgramBesideThisOne() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "otbor-guard";
}

}  // namespace otbor
