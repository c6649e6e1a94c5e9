#include "devices/device_lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "devices/access_refused_text.h"
#include "devices/system_error_text.h"

namespace otbor {

LockedDevice OpenLockedDevice(const std::filesystem::path& node, int flags) {
    const int fd = ::open(node.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        return {-1, error == EACCES || error == EPERM ? AccessRefusedText(node)
                                                      : SystemErrorText(error)};
    }
    // Only a lock held elsewhere refuses the device: a node whose file system cannot
    // lock at all is used unlocked, as it would have been without the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return {-1, SystemErrorText(EBUSY)};
    }
    return {fd, {}};
}

}  // namespace otbor
