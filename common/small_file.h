#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>

// Every small file a program reads (its settings, its state, its calibration, the
// logger's pressure, otbor's status, a password) is read here, whole and at once, so
// that whatever stands in its place can neither block the program nor fill its memory:
// a pipe without a writer, a device such as /dev/zero, a folder, a file grown without
// end. Only a regular file is opened, and it is opened without waiting for a writer.

namespace otbor {

// Whether the file may be reached through a symbolic link. The files a program writes
// into its data directory are never links (each save renames a new file over whatever
// stands there), so a link found in such a place was put there by someone else.
enum class Links { kFollow, kRefuse };

// How opening or reading a file went.
enum class FileOutcome {
    kRead,         // opened (and, for a small file, read whole)
    kMissing,      // not there, or a part of its path is not a folder
    kUnreadable,   // could not be opened or read: `error` says why
    kLink,         // a symbolic link where links are refused
    kNotRegular,   // a folder, a pipe, a device or a socket
    kTooLarge,     // a small file beyond its bound
};

// A regular file open for reading, or why it is not.
struct RegularFile {
    FileOutcome outcome = FileOutcome::kRead;
    int descriptor = -1;     // open when kRead; the caller closes it
    int error = 0;           // the errno value behind kMissing and kUnreadable
    struct stat status {};   // of the file opened, or of what stands there when kNotRegular

    // Why the file was not opened, in Russian, a missing one too ("нет такого файла или
    // устройства"); empty when it was.
    std::string Refusal() const;
};

// Opens `file` for reading only when it is a regular file. What stands there is looked
// at before it is opened, so no device is ever opened (opening one may act on it), and
// once more after, in case it was replaced between the two looks.
RegularFile OpenRegularFile(const std::filesystem::path& file, Links links);

// The bound of a small text file that holds a few lines: its settings, its state.
inline constexpr std::size_t kSmallFileBound = 64 * 1024;

// A small file read whole, or why it was not.
struct SmallFile {
    FileOutcome outcome = FileOutcome::kRead;
    std::string text;        // the whole file when kRead
    int error = 0;           // the errno value behind kMissing and kUnreadable
    mode_t mode = 0;         // the file's type and permissions when kRead or kNotRegular
    std::size_t bound = 0;   // what it was read up to

    bool Read() const { return outcome == FileOutcome::kRead; }
    bool Missing() const { return outcome == FileOutcome::kMissing; }

    // Why the file was not read, in Russian, to follow "… не читается: " ("это канал
    // (FIFO), а не обычный файл"); empty when it was read or is missing.
    std::string Refusal() const;
};

// Reads `file` whole when it is a regular file of at most `bound` bytes.
SmallFile ReadSmallFile(const std::filesystem::path& file, std::size_t bound, Links links);

}  // namespace otbor
