#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// A reading the temperature logger keeps beside the sensor file for the controller to
// read: one line, the value and the reading's time in UTC seconds, "1013.25 1766671234".
// The logger replaces the file whole at each reading, so a reader never sees half of
// one. The barometer's pressure.txt and the flow meter's flow.txt are such files.

namespace otbor {

// One line is far shorter; a file beyond it is not read.
inline constexpr std::size_t kTimedValueFileBound = 64;

struct TimedValue {
    double value = 0;
    long long utcSeconds = 0;

    bool operator==(const TimedValue&) const = default;
};

struct TimedValueRead {
    enum class File {
        kMissing,    // not there
        kMalformed,  // there, but not read (a pipe, a device, a folder, beyond its bound) or
                     // not one such line: a value that is not a finite number, a time that
                     // is no reading's (controller/reading_time.h), anything more on the line
        kRead,
    };
    File file = File::kMissing;
    TimedValue reading;  // when read
};

// What the file holds; when it is not read at all, `refusal`, when given, is why, in
// Russian, and empty otherwise.
TimedValueRead ReadTimedValueFile(const std::filesystem::path& file, std::string* refusal = nullptr);

// Replaces the file with `reading`, its value to two decimals (a new file renamed over
// the old one, without waiting for the disk: the next reading comes within seconds). 0,
// or the errno value of what failed.
int ReplaceTimedValueFile(const std::filesystem::path& file, const TimedValue& reading);

}  // namespace otbor
