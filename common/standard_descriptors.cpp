#include "common/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace otbor {
namespace {

bool IsClosed(int descriptor) { return ::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

// In order from 0, so that the lower ones are open by the time each is looked at, and
// open() gives the closed one its number (the lowest free). Not close-on-exec: the
// programs this one starts have theirs open too.
bool OpenMissingStandardDescriptors() {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!IsClosed(descriptor)) continue;
        if (::open("/dev/null", O_RDWR) != descriptor) return false;
    }
    return true;
}

}  // namespace otbor
