#include "common/appended_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_refusal.h"

namespace otbor {
namespace {

// A file that comes or goes between the look and the open is looked at again, this
// many times in all; a place where that keeps happening is not written.
constexpr int kLooks = 3;

AppendedFile Failed(std::error_code error) { return {-1, error, 0}; }

AppendedFile Failed(int error) { return Failed(std::error_code(error, std::generic_category())); }

// The open file, when it is still a regular one.
AppendedFile Checked(int descriptor) {
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        const int error = errno;
        ::close(descriptor);
        return Failed(error);
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        return Failed(NotRegularError(opened.st_mode));
    }
    return {descriptor, {}, opened.st_size};
}

}  // namespace

AppendedFile OpenForAppending(int directory, const std::filesystem::path& file, int access,
                              mode_t newFileMode) {
    const int flags = access | O_APPEND | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
    for (int look = 1;; ++look) {
        struct stat found {};
        if (::fstatat(directory, file.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(found.st_mode)) return Failed(FileRefusal::kLinkNotWritten);
            if (!S_ISREG(found.st_mode)) return Failed(NotRegularError(found.st_mode));
            const int descriptor = ::openat(directory, file.c_str(), flags);
            if (descriptor >= 0) return Checked(descriptor);
            if (errno == ELOOP) return Failed(FileRefusal::kLinkNotWritten);
            // Removed meanwhile (the controller takes the sensor file): looked at again.
            if (errno != ENOENT || look == kLooks) return Failed(errno);
        } else if (errno == ENOENT) {
            const int descriptor = ::openat(directory, file.c_str(), flags | O_CREAT | O_EXCL, newFileMode);
            if (descriptor >= 0) return Checked(descriptor);
            // Put there meanwhile: looked at again.
            if (errno != EEXIST || look == kLooks) return Failed(errno);
        } else {
            return Failed(errno);
        }
    }
}

}  // namespace otbor
