#include "common/directory_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "devices/system_error_text.h"

namespace otbor {
namespace {

// How /proc/locks names a file: major:minor:inode, the device numbers in hexadecimal.
std::string LockedFileName(const struct stat& file) {
    char name[64];
    std::snprintf(name, sizeof name, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    return name;
}

// A line reads "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiting request
// has "->" after the number and holds nothing.
std::optional<pid_t> FlockHolder(const std::string& fileName) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, holder, file;
        fields >> number >> kind;
        if (kind != "FLOCK") continue;
        fields >> mode >> access >> holder >> file;
        if (file != fileName) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(holder.c_str()));
        if (pid > 0) return pid;
    }
    return std::nullopt;
}

// The name the kernel gives the process: its program's file name (cut to 15 bytes,
// which "otbor-calibrate" just fits). Empty when the process cannot be seen.
std::string ProgramName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    // A process may name itself anything; nothing of it may steer the terminal.
    std::erase_if(name, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    return name;
}

// Any of the programs that take the directory (otbor, otbor-calibrate) may hold it.
std::string HeldByAnotherText(const std::filesystem::path& directory) {
    const std::optional<pid_t> holder = DirectoryLockHolder(directory);
    const std::string program = holder ? ProgramName(*holder) : "";
    std::string text = "в каталоге " + directory.string() + " уже работает " +
                       (program.empty() ? "другая программа" : program);
    if (holder) text += " (процесс " + std::to_string(*holder) + ")";
    return text + "; второй не запускается, чтобы два не управляли одним клапаном";
}

}  // namespace

DirectoryLock::DirectoryLock(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        problem_ = "не удалось открыть рабочий каталог " + directory.string() + ": " +
                   SystemErrorText(errno);
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        fd_ = fd;
        return;
    }
    const int error = errno;
    ::close(fd);
    heldByAnother_ = error == EWOULDBLOCK;
    problem_ = heldByAnother_ ? HeldByAnotherText(directory)
                              : "не удалось занять рабочий каталог " + directory.string() + ": " +
                                    SystemErrorText(error);
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<pid_t> DirectoryLockHolder(const std::filesystem::path& directory) {
    struct stat file {};
    if (::stat(directory.c_str(), &file) != 0) return std::nullopt;
    return FlockHolder(LockedFileName(file));
}

}  // namespace otbor
