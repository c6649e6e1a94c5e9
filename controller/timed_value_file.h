#pragma once

#include <filesystem>

// A reading the temperature logger keeps beside the sensor file for the controller to
// read: one line, the value and the reading's time in UTC seconds, "1013.25 1766671234".
// The logger replaces the file whole at each reading, so a reader never sees half of
// one. The barometer's pressure.txt and the flow meter's flow.txt are such files.

namespace otbor {

struct TimedValue {
    double value = 0;
    long long utcSeconds = 0;

    bool operator==(const TimedValue&) const = default;
};

struct TimedValueRead {
    enum class File {
        kMissing,    // not there
        kMalformed,  // there, but not one line of that form, or not readable
        kRead,
    };
    File file = File::kMissing;
    TimedValue reading;  // when read
};

TimedValueRead ReadTimedValueFile(const std::filesystem::path& file);

// Replaces the file with `reading`, its value to two decimals (a new file renamed over
// the old one). 0, or the errno value of what failed.
int ReplaceTimedValueFile(const std::filesystem::path& file, const TimedValue& reading);

}  // namespace otbor
