#include "controller/sensor_file_identity.h"

#include <fcntl.h>

namespace otbor {

SensorFileIdentity IdentifyOpenFile(int descriptor, const struct stat& status) {
    SensorFileIdentity identity{status.st_dev, status.st_ino, std::nullopt};
    struct statx extended {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        identity.birth = BirthTime{extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec};
    }
    return identity;
}

}  // namespace otbor
