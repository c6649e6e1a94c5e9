#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "controller/line_heads.h"
#include "controller/sensor_report.h"

namespace otbor {

// A sensor file that was read to its end but could not be deleted: which file it is
// and how far it was read, so that each of its lines counts in one cycle only.
struct KeptSensorFile {
    // What the last byte read was: after a CR the next read skips the LF of a CR LF;
    // inside a line, the rest of that line (already counted) is skipped.
    enum class Ending { kLineEnd, kCr, kInsideLine };

    dev_t device = 0;
    ino_t inode = 0;
    off_t readUpTo = 0;
    Ending ending = Ending::kLineEnd;
};

// One cycle boundary's reading of the sensor file. It gives the lines no earlier cycle
// has counted: all of them, or, when the file is the kept one grown since, only those
// appended after what was read of it. Only a regular file is opened, so a pipe or a
// device in its place can neither block the program nor feed it without end.
class SensorFileReader {
public:
    SensorFileReader(const std::filesystem::path& path, std::optional<KeptSensorFile>& kept,
                     std::size_t headLength);

    // The first `headLength` bytes of the next new line; nothing at the end.
    std::optional<std::string_view> Next() {
        return lines_ ? lines_->Next() : std::nullopt;
    }

    // Once every line has been taken: deletes a file read to its end, or, when it cannot
    // be deleted, remembers in `kept` how far it was read. A file not read to its end is
    // kept as it was, and its lines count as not read. The report's counts of lines and
    // readings are the caller's to fill.
    SensorReport Finish();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    bool Open();
    bool SkipWhatWasCounted(off_t size);
    void Fail(SensorReport::File file, int error);
    KeptSensorFile::Ending EndingAt(off_t offset) const;

    SensorReport report_;
    std::optional<KeptSensorFile>& kept_;
    const std::size_t headLength_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t startedAt_ = 0;
    KeptSensorFile::Ending startEnding_ = KeptSensorFile::Ending::kLineEnd;
    std::optional<LineHeads> lines_;
};

}  // namespace otbor
