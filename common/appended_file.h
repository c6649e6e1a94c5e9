#pragma once

#include <fcntl.h>  // O_WRONLY, O_RDWR, AT_FDCWD
#include <sys/types.h>

#include <filesystem>
#include <system_error>

// Every file a program appends to (otbor's process log, the logger's sensor file, a
// port's trace) is opened here, so that whatever stands in its place can neither block
// the program nor take its lines: a pipe (whose reader may never read, so that a write
// waits for good), a device (whose opening may act on it, or wait for a line), a folder.
// Only a regular file is opened, created when missing, and never by waiting. Each such
// file is the program's own, which it creates itself, so a symbolic link in its place
// was put there by someone else and is never written through.

namespace otbor {

// A file open for appending, or why not: the errno of a failed open, or a FileRefusal
// (common/file_refusal.h) for what is not a regular file, or is a link.
struct AppendedFile {
    int descriptor = -1;  // open when there is no error; the caller closes it
    std::error_code error;
    off_t size = 0;  // where it ended when opened: a failed append is cut back to it
};

// Opens `file` (relative to the open folder `directory`, or AT_FDCWD) for appending with
// `access` (O_WRONLY, or O_RDWR to read it too), created with `newFileMode` (narrowed by
// the umask) when missing. What stands there is looked at before it is opened, so no
// device is ever opened, and once more after, in case it was replaced in between; a
// missing file is created exclusively, so nothing put there meanwhile is opened.
AppendedFile OpenForAppending(int directory, const std::filesystem::path& file, int access,
                              mode_t newFileMode);

}  // namespace otbor
