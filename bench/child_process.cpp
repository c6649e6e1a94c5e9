#include "bench/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM=";

// The caller's environment with the platform replaced: setenv() would race with the
// other threads of the harness.
std::vector<std::string> OffscreenEnvironment() {
    std::vector<std::string> variables{std::string(kPlatformVariable) + "offscreen"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!std::string_view(*variable).starts_with(kPlatformVariable)) {
            variables.emplace_back(*variable);
        }
    }
    return variables;
}

std::vector<char*> NullTerminated(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::chrono::nanoseconds FromTimeval(const timeval& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

// Only async-signal-safe calls between fork() and exec(): the parent may have threads.
[[noreturn]] void BecomeProgram(const fs::path& program, std::vector<char*>& argv,
                                std::vector<char*>& environment, const fs::path& folder,
                                const fs::path& out, const fs::path& err, void (*inChild)()) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (outFd < 0 || errFd < 0) ::_exit(126);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    if (inChild != nullptr) inChild();
    ::execve(program.c_str(), argv.data(), environment.data());
    ::_exit(127);
}

}  // namespace

bool ChildEnd::ExitedWithZero() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::chrono::nanoseconds ChildEnd::CpuTime() const {
    return FromTimeval(usage.ru_utime) + FromTimeval(usage.ru_stime);
}

double ChildEnd::PeakResidentMb() const { return static_cast<double>(usage.ru_maxrss) / 1024.0; }

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& arguments,
                           const fs::path& folder, void (*inChild)()) {
    std::vector<std::string> words{program.filename().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = NullTerminated(words);
    std::vector<std::string> variables = OffscreenEnvironment();
    std::vector<char*> environment = NullTerminated(variables);
    const fs::path out = folder / "stdout.txt";
    const fs::path err = folder / "stderr.txt";

    started_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ < 0) throw std::system_error(errno, std::system_category(), "fork");
    if (pid_ == 0) BecomeProgram(program, argv, environment, folder, out, err, inChild);
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::optional<ChildEnd> ChildProcess::Wait(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    ChildEnd end;
    while (true) {
        const pid_t ended = ::wait4(pid_, &end.status, WNOHANG, &end.usage);
        if (ended == pid_) break;
        if (ended < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &end.status, 0);
            pid_ = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(200us);
    }
    end.wallTime = std::chrono::steady_clock::now() - started_;
    pid_ = -1;
    return end;
}

std::optional<ChildEnd> ChildProcess::Terminate(std::chrono::seconds limit) {
    ::kill(pid_, SIGTERM);
    return Wait(limit);
}

std::chrono::nanoseconds ChildProcess::CpuTimeSoFar() const {
    clockid_t clock{};
    timespec time{};
    if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &time) != 0) {
        return std::chrono::nanoseconds(-1);
    }
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

}  // namespace otbor
