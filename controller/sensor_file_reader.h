#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controller/line_heads.h"
#include "controller/sensor_file_identity.h"
#include "controller/sensor_report.h"

namespace otbor {

// A sensor file that was read to its end but could not be deleted: which file it is
// and how far it was read, so that each of its lines counts in one cycle only.
struct KeptSensorFile {
    // What the last byte read was: after a CR the next read skips the LF of a CR LF;
    // inside a line, the rest of that line (already counted) is skipped.
    enum class Ending { kLineEnd, kCr, kInsideLine };

    // How many of the file's first bytes are kept to recognise it by.
    static constexpr std::size_t kFirstBytesCompared = 64;

    SensorFileIdentity identity;
    std::string firstBytes;  // at most kFirstBytesCompared, and no more than was read
    off_t readUpTo = 0;
    Ending ending = Ending::kLineEnd;

    bool operator==(const KeptSensorFile&) const = default;
};

// One cycle boundary's reading of the sensor file. It gives the lines no earlier cycle
// has counted: all of them, or, when the file is the kept one grown since, only those
// appended after what was read of it. Only a regular file is opened, so a pipe or a
// device in its place can neither block the program nor feed it without end.
//
// The file is the kept one only when its identity and its first bytes are the kept
// file's; whenever that is not certain, it is read whole.
class SensorFileReader {
public:
    SensorFileReader(const std::filesystem::path& path, std::optional<KeptSensorFile>& kept,
                     std::size_t headLength, const IdentifyFile& identify = IdentifyOpenFile);

    // The first `headLength` bytes of the next new line; nothing at the end.
    std::optional<std::string_view> Next() {
        return lines_ ? lines_->Next() : std::nullopt;
    }

    // Once every line has been taken: deletes a file read to its end, or, when it cannot
    // be deleted, remembers in `kept` how far it was read. A file not read to its end is
    // kept as it was, and its lines count as not read. The report's counts of lines and
    // readings are the caller's to fill.
    SensorReport Finish();

    // Once every line has been taken: leaves the file as it is and remembers in `kept`
    // how far it was read, for a reader that only follows the file.
    SensorReport LeaveInPlace();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    bool Open(const IdentifyFile& identify);
    bool IsTheKeptFile(off_t size) const;
    bool SkipWhatWasCounted(off_t size);
    void Fail(SensorReport::File file, int error);
    bool ReadToItsEnd();
    void KeepWhereReadTo();
    KeptSensorFile::Ending EndingAt(off_t offset) const;
    std::string FirstBytes(std::size_t count) const;

    SensorReport report_;
    std::optional<KeptSensorFile>& kept_;
    const std::size_t headLength_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    SensorFileIdentity identity_;
    off_t startedAt_ = 0;
    KeptSensorFile::Ending startEnding_ = KeptSensorFile::Ending::kLineEnd;
    std::optional<LineHeads> lines_;
};

}  // namespace otbor
