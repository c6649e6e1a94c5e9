#pragma once

#include <sys/resource.h>
#include <csignal>

namespace otbor::testing {

// Lowers the size a file of this process may grow to, so that a write beyond it is cut
// short and the next one fails with EFBIG (a full disk, as a test can make one); the
// limit and the signal it raises are restored when the object goes away.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_;
};

}  // namespace otbor::testing
