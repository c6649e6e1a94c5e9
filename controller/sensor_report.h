#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace otbor {

// What one cycle boundary found in the sensor file, for the operator to be told.
struct SensorReport {
    enum class File {
        kRead,        // read to its end: the lines new since the last boundary
        kMissing,     // not there
        kNotRegular,  // a folder, a pipe or a device: neither read nor deleted
        kUnreadable,  // could not be opened or read to its end: kept, nothing counted
    };

    std::filesystem::path path;
    File file = File::kRead;
    int error = 0;  // the errno value behind kMissing and kUnreadable
    long long lines = 0;  // new lines read
    long long dephlegmatorReadings = 0;  // valid readings among them, per channel
    long long packingReadings = 0;
    // Why a file read to its end could not be deleted (an errno value); 0 when it was.
    int keptError = 0;
    // Why the read position of such a file could not be kept for a restart; 0 when it was.
    int positionError = 0;

    // The first field of the cycle written with a decimal comma ("78,450"): not counted,
    // and a third reading written so is 0 (controller/decimal_comma.h).
    struct CommaField {
        enum class Channel { kDephlegmator, kPacking, kThird };
        Channel channel = Channel::kPacking;
        std::string line;   // the line's fields as read
        std::string meant;  // the number it probably was: "78.450"
    };
    std::optional<CommaField> firstCommaField;

    // The packing's average lies far below its threshold while the dephlegmator is not
    // above its own: the column is still warming, or the sensor is out of its sleeve.
    bool packingFarBelowThreshold = false;

    // Only then can the open-time law judge the column.
    bool HasBothChannels() const { return dephlegmatorReadings > 0 && packingReadings > 0; }
};

}  // namespace otbor
