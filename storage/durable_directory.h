#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace otbor {

// A directory opened for writing files in it so that a crash, a kill or a power cut
// never leaves a file half written. Each write, which waits for the disk, is told to
// the watcher of disk waits (storage/disk_wait.h).
class DurableDirectory {
public:
    explicit DurableDirectory(const std::filesystem::path& path);
    ~DurableDirectory();
    DurableDirectory(const DurableDirectory&) = delete;
    DurableDirectory& operator=(const DurableDirectory&) = delete;

    // Why the directory could not be opened; then every write fails with it.
    std::error_code OpenError() const { return openError; }

    // Replaces file `name` by `content`: at every moment `name` is either the old or
    // the new complete file, on the disk too (common/file_replacement.h). A kill may
    // leave "<name>.tmp" behind; the next replace removes it first.
    std::error_code Replace(const std::string& name, std::string_view content);

    // Appends `text` to file `name` (created when missing) in one write and flushes it
    // to the disk; `text` always starts a line. Only a regular file is written, never
    // through a link: a pipe, a device or a link in its place is refused without being
    // waited on (common/appended_file.h). A file that ends inside a line (an
    // append cut short by a power cut) has that line ended first by an LF, within the
    // same write: after a CR it completes a CR LF, after anything else it is the mark of
    // a line cut short, as the log's reader knows it. On a failure the file is cut back
    // to its old length, so an append never leaves a part of itself behind.
    std::error_code Append(const std::string& name, std::string_view text);

    // Removes file `name`, the removal flushed to the disk with the directory.
    std::error_code Remove(const std::string& name);

    // Why Replace or Append of file `name` would fail, found without writing anything:
    // the directory (or the file) may not be written, or a folder stands in the way (or,
    // for an append, anything but a regular file: a pipe, a device, a link).
    // Nothing when no such reason shows; a full disk, say, shows only when writing.
    std::error_code ReplaceProblem(const std::string& name) const;
    std::error_code AppendProblem(const std::string& name) const;

private:
    std::error_code WritableDirectoryProblem() const;
    std::error_code FlushDirectory() const;

    int descriptor = -1;
    std::error_code openError;
};

}  // namespace otbor
