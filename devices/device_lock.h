#pragma once

#include <filesystem>
#include <string>

namespace otbor {

// A device node opened for this program alone, or why it could not be.
struct LockedDevice {
    int fd = -1;         // owned by the caller; -1 when the node could not be had
    std::string reason;  // in Russian, when fd is -1
};

// Opens the node with `flags` and takes an exclusive flock on it without waiting, so a
// device another program holds is refused at once: a ppdev claim, for one, would wait
// for as long as the other program keeps the port. Access refused names the group to
// join.
LockedDevice OpenLockedDevice(const std::filesystem::path& node, int flags);

}  // namespace otbor
