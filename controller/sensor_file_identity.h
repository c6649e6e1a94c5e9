#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace otbor {

// When a file was made, as the file system keeps it.
struct BirthTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    bool operator==(const BirthTime&) const = default;
};

// What tells a sensor file from another one put in its place. Device and inode alone
// do not: once the old file is deleted, a new one often gets its inode again (ext4
// does so readily). A new file cannot share the old one's birth time, where the file
// system keeps one; where it does not, the file's first bytes are compared as well.
struct SensorFileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<BirthTime> birth;
    bool operator==(const SensorFileIdentity&) const = default;
};

// Gives the identity of the file open on `descriptor`, whose status is `status`.
using IdentifyFile = std::function<SensorFileIdentity(int descriptor, const struct stat& status)>;

// Device and inode from `status`, the birth time from statx where the file system
// keeps one (and statx is there).
SensorFileIdentity IdentifyOpenFile(int descriptor, const struct stat& status);

}  // namespace otbor
