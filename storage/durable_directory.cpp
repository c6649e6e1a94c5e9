#include "storage/durable_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/appended_file.h"
#include "common/file_refusal.h"
#include "common/file_replacement.h"
#include "storage/disk_wait.h"

namespace otbor {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, like any file the user creates

std::error_code LastError() { return {errno, std::generic_category()}; }

// Closes the descriptor it holds when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }

private:
    int fd;
};

// The status of file `name` in the directory, or nothing when there is none.
std::optional<struct stat> StatusAt(int directory, const std::string& name, int flags) {
    struct stat file {};
    if (::fstatat(directory, name.c_str(), &file, flags) != 0) return std::nullopt;
    return file;
}

// What the file of `size` bytes lacks of a line end after its last byte: nothing when it
// is empty or ends in LF, and otherwise an LF. After a CR that completes a CR LF cut in
// two; after anything else it ends the line by LF alone, which no whole line of the
// writer's has, so that a reader tells the line was cut.
std::error_code LineEndMissingAt(int fd, off_t size, std::string& missing) {
    missing.clear();
    if (size == 0) return {};
    char last = 0;
    ssize_t read = 0;
    do {
        read = ::pread(fd, &last, 1, size - 1);
    } while (read < 0 && errno == EINTR);
    if (read < 0) return LastError();
    if (read == 0) return std::make_error_code(std::errc::io_error);
    if (last != '\n') missing = "\n";
    return {};
}

std::error_code WriteAndFlush(int fd, std::string_view data) {
    if (const std::error_code error = WriteAll(fd, data)) return error;
    if (::fsync(fd) != 0) return LastError();
    return {};
}

}  // namespace

DurableDirectory::DurableDirectory(const std::filesystem::path& path)
    : descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (descriptor < 0) openError = LastError();
}

DurableDirectory::~DurableDirectory() {
    if (descriptor >= 0) ::close(descriptor);
}

std::error_code DurableDirectory::Replace(const std::string& name, std::string_view content) {
    if (openError) return openError;
    const DiskWait wait;
    return ReplaceFileAt(descriptor, name, content, Durability::kOnDisk);
}

std::error_code DurableDirectory::Remove(const std::string& name) {
    if (openError) return openError;
    const DiskWait wait;
    if (::unlinkat(descriptor, name.c_str(), 0) != 0) return LastError();
    return FlushDirectory();
}

// A removal reaches the disk only with the directory.
std::error_code DurableDirectory::FlushDirectory() const { return otbor::FlushDirectory(descriptor); }

std::error_code DurableDirectory::Append(const std::string& name, std::string_view text) {
    if (openError) return openError;
    const DiskWait wait;

    // Read too: the record must know whether the file ends a line.
    const AppendedFile opened = OpenForAppending(descriptor, name, O_RDWR, kNewFileMode);
    if (opened.error) return opened.error;
    const Descriptor file(opened.descriptor);
    std::string lineEnd;
    if (const std::error_code error = LineEndMissingAt(file.get(), opened.size, lineEnd)) return error;

    const std::error_code error = WriteAndFlush(file.get(), lineEnd.append(text));
    if (error) ::ftruncate(file.get(), opened.size);
    return error;
}

// Access is judged for the effective user, as the writes will be.
std::error_code DurableDirectory::WritableDirectoryProblem() const {
    if (openError) return openError;
    if (::faccessat(descriptor, ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
    return {};
}

// A replace puts the new file in place of a link.
std::error_code DurableDirectory::ReplaceProblem(const std::string& name) const {
    if (const std::error_code error = WritableDirectoryProblem()) return error;
    const std::optional<struct stat> file = StatusAt(descriptor, name, AT_SYMLINK_NOFOLLOW);
    if (file && S_ISDIR(file->st_mode)) return std::make_error_code(std::errc::is_a_directory);
    return {};
}

// An append writes only into a regular file, never through a link.
std::error_code DurableDirectory::AppendProblem(const std::string& name) const {
    if (openError) return openError;
    const std::optional<struct stat> file = StatusAt(descriptor, name, AT_SYMLINK_NOFOLLOW);
    if (!file) return WritableDirectoryProblem();
    if (S_ISLNK(file->st_mode)) return FileRefusal::kLinkNotWritten;
    if (!S_ISREG(file->st_mode)) return NotRegularError(file->st_mode);
    // The append reads the file's last byte to see whether it ends a line.
    if (::faccessat(descriptor, name.c_str(), R_OK | W_OK, AT_EACCESS) != 0) return LastError();
    return {};
}

}  // namespace otbor
