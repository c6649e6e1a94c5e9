#include "common/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace otbor {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, like any file the user creates

std::error_code LastError() { return {errno, std::generic_category()}; }

std::error_code WriteTemporary(int directory, const std::string& temporary,
                               std::string_view content, Durability durability) {
    const int file = ::openat(directory, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (file < 0) return LastError();
    std::error_code error = WriteAll(file, content);
    if (!error && durability == Durability::kOnDisk && ::fsync(file) != 0) error = LastError();
    if (::close(file) != 0 && !error) error = LastError();
    return error;
}

}  // namespace

std::error_code WriteAll(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return LastError();
        if (written == 0) return std::make_error_code(std::errc::io_error);
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Some file systems cannot flush a folder (EINVAL); they have nothing to flush.
std::error_code FlushDirectory(int directory) {
    if (::fsync(directory) != 0 && errno != EINVAL) return LastError();
    return {};
}

std::error_code ReplaceFileAt(int directory, const std::string& name, std::string_view content,
                              Durability durability) {
    const std::string temporary = name + std::string(kTemporarySuffix);
    ::unlinkat(directory, temporary.c_str(), 0);
    std::error_code error = WriteTemporary(directory, temporary, content, durability);
    if (!error && ::renameat(directory, temporary.c_str(), directory, name.c_str()) != 0) {
        error = LastError();
    }
    if (error) {
        ::unlinkat(directory, temporary.c_str(), 0);
        return error;
    }
    if (durability == Durability::kOnDisk) return FlushDirectory(directory);
    return {};
}

std::error_code ReplaceFile(const std::filesystem::path& file, std::string_view content,
                            Durability durability) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return LastError();
    const std::error_code error =
        ReplaceFileAt(directory, file.filename().string(), content, durability);
    ::close(directory);
    return error;
}

}  // namespace otbor
