#include "tests/support/file_size_limit.h"

#include <string>
#include <utility>

#include "tests/support/file_contents.h"

namespace otbor::testing {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

// Far beyond every other file a test writes.
constexpr rlim_t kFullFileSize = 1024 * 1024;

FullFile::FullFile(std::filesystem::path file) : file_(std::move(file)), limit_(kFullFileSize) {
    WriteFile(file_, std::string(kFullFileSize, '#'));
}

}  // namespace otbor::testing
