#pragma once

#include <optional>

#include "controller/sensor_file_reader.h"

namespace otbor {

// Where what was read of a sensor file that cannot be deleted outlasts the program, so
// that after a restart its lines read before still count once only.
class SensorPositionStore {
public:
    virtual ~SensorPositionStore() = default;

    // What the program kept when it last ran; nothing when it kept nothing, or when what
    // is there cannot be trusted (then the file is read whole).
    virtual std::optional<KeptSensorFile> Load() = 0;

    // Keeps `kept` (nothing: forgets the last). 0, or the errno of a failure.
    virtual int Save(const std::optional<KeptSensorFile>& kept) = 0;
};

}  // namespace otbor
