#include "logger/sensor_file_appender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace otbor::logger {
namespace {

// A descriptor open for appending, or -errno.
int OpenForAppending(const std::filesystem::path& file) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    constexpr mode_t kMode = 0644;
    int fd = ::open(file.c_str(), kFlags, kMode);
    if (fd < 0 && errno == ENOENT && file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return -error.value();
        fd = ::open(file.c_str(), kFlags, kMode);
    }
    return fd < 0 ? -errno : fd;
}

// A write cut short (a full disk, a file-size limit) is followed by one for the rest,
// which fails and so tells why.
int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return EIO;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

int WriteWhole(int fd, std::string_view line) {
    struct stat before {};
    if (::fstat(fd, &before) != 0) return errno;
    const int error = WriteAll(fd, line);
    if (error != 0) {
        [[maybe_unused]] const int truncated = ::ftruncate(fd, before.st_size);
    }
    return error;
}

}  // namespace

int AppendLine(const std::filesystem::path& file, std::string_view line) {
    const int fd = OpenForAppending(file);
    if (fd < 0) return -fd;
    const int writeError = WriteWhole(fd, line);
    const int closeError = ::close(fd) == 0 ? 0 : errno;
    return writeError != 0 ? writeError : closeError;
}

int CheckAppendable(const std::filesystem::path& file) {
    const int fd = OpenForAppending(file);
    if (fd < 0) return -fd;
    ::close(fd);
    return 0;
}

}  // namespace otbor::logger
