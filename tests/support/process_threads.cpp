#include "tests/support/process_threads.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/file_contents.h"

namespace otbor::testing {

pid_t ThreadNamed(pid_t process, const std::string& name) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (ReadFile(task.path() / "comm") == name + "\n") {
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
        }
    }
    return 0;
}

namespace {

// The fields of /proc/PID/stat after the name, which may itself hold blanks and brackets:
// the state first, then the parent.
std::string StatAfterName(pid_t process) {
    const std::string stat = ReadFile("/proc/" + std::to_string(process) + "/stat");
    const std::size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos ? std::string() : stat.substr(nameEnd + 2);
}

// A signal mask of /proc/PID/status, in hexadecimal after its name and a colon.
std::uint64_t SignalBits(pid_t process, const std::string& name) {
    const std::string status = ReadFile("/proc/" + std::to_string(process) + "/status");
    const std::size_t field = status.find("\n" + name + ":");
    if (field == std::string::npos) return 0;
    return std::stoull(status.substr(field + name.size() + 2), nullptr, 16);
}

}  // namespace

pid_t ChildNamed(pid_t parent, const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string number = entry.path().filename().string();
        if (number.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t process = static_cast<pid_t>(std::stol(number));
        const std::string fields = StatAfterName(process);
        if (fields.size() < 3 || std::atol(fields.c_str() + 2) != parent) continue;
        if (ReadFile(entry.path() / "comm") == name + "\n") return process;
    }
    return 0;
}

std::uint64_t BlockedSignals(pid_t process) { return SignalBits(process, "SigBlk"); }

std::uint64_t IgnoredSignals(pid_t process) { return SignalBits(process, "SigIgn"); }

bool Ended(pid_t process) {
    const std::string fields = StatAfterName(process);
    return fields.empty() || fields[0] == 'Z' || fields[0] == 'X';
}

bool Stopped(pid_t process) { return StatAfterName(process).starts_with('T'); }

}  // namespace otbor::testing
