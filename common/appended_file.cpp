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

AppendedFile Failed(std::error_code error) { return {-1, error}; }

AppendedFile Failed(int error) { return Failed(std::error_code(error, std::generic_category())); }

// What stands at `file`: the link itself, when links are refused.
int LookAt(int directory, const std::filesystem::path& file, Links links, struct stat& status) {
    return ::fstatat(directory, file.c_str(), &status, links == Links::kRefuse ? AT_SYMLINK_NOFOLLOW : 0);
}

bool IsLink(int directory, const std::filesystem::path& file) {
    struct stat status {};
    return ::fstatat(directory, file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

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
    return {descriptor, {}};
}

}  // namespace

AppendedFile OpenForAppending(int directory, const std::filesystem::path& file, int access,
                              Links links, mode_t newFileMode) {
    const int flags = access | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                      (links == Links::kRefuse ? O_NOFOLLOW : 0);
    for (int look = 1;; ++look) {
        struct stat found {};
        if (LookAt(directory, file, links, found) == 0) {
            if (S_ISLNK(found.st_mode)) return Failed(FileRefusal::kLinkNotWritten);
            if (!S_ISREG(found.st_mode)) return Failed(NotRegularError(found.st_mode));
            const int descriptor = ::openat(directory, file.c_str(), flags);
            if (descriptor >= 0) return Checked(descriptor);
            if (errno == ELOOP && links == Links::kRefuse) return Failed(FileRefusal::kLinkNotWritten);
            // Removed meanwhile (the controller takes the sensor file): looked at again.
            if (errno != ENOENT || look == kLooks) return Failed(errno);
        } else if (errno == ENOENT) {
            const int descriptor = ::openat(directory, file.c_str(), flags | O_CREAT | O_EXCL, newFileMode);
            if (descriptor >= 0) return Checked(descriptor);
            // A followed link that leads nowhere is never created through.
            if (errno == EEXIST && IsLink(directory, file)) return Failed(ENOENT);
            // Put there meanwhile: looked at again.
            if (errno != EEXIST || look == kLooks) return Failed(errno);
        } else {
            return Failed(errno);
        }
    }
}

}  // namespace otbor
