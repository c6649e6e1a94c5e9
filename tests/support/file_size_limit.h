#pragma once

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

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

// A file already as large as this process lets a file grow: every write that would
// extend it fails with EFBIG, as on a full disk, while the smaller files are written.
class FullFile {
public:
    explicit FullFile(std::filesystem::path file);

    const std::filesystem::path& Path() const { return file_; }

private:
    std::filesystem::path file_;
    FileSizeLimit limit_;
};

}  // namespace otbor::testing
