#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace otbor {

// Makes the working directory this program's for as long as it runs, so that a second
// program started there cannot drive the same valve, take the same sensor file or
// interleave its records in the same log. The lock is the kernel's flock() on the
// directory itself: it needs no write access and no file of its own, and it goes away
// with the process however that ends, so a killed program never blocks the next start.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::filesystem::path& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Another program holds the directory: this one must not run.
    bool HeldByAnother() const { return heldByAnother_; }
    // Why the lock is not held, in Russian; empty while it is.
    const std::string& Problem() const { return problem_; }

private:
    int fd_ = -1;
    bool heldByAnother_ = false;
    std::string problem_;
};

// The process that holds the lock on `directory`, as far as the kernel tells
// (/proc/locks); nullopt when nobody does or it cannot be known.
std::optional<pid_t> DirectoryLockHolder(const std::filesystem::path& directory);

}  // namespace otbor
