#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Every file a program replaces is replaced here. The new content is written to a
// temporary file beside the target, "<name>.tmp", and renamed over it, so that a reader
// finds the old file or the new one, whole, never a part.
//
// The temporary file is always created anew (O_CREAT | O_EXCL | O_NOFOLLOW): whatever
// stands at its name first (a file left by a save that died, a symbolic link someone
// planted) is removed, never written through, so a link's target is never touched and
// a leftover never stops a save. A write cut short never reaches the target: the
// temporary file is removed and the target kept as it was.

namespace otbor {

inline constexpr std::string_view kTemporarySuffix = ".tmp";

enum class Durability {
    kOnDisk,    // flushed before and after the rename: a power cut leaves the old or the new file
    kUnflushed, // left to the system: for a file written again within seconds, where a crash
                // may lose the newest one (a reader then finds the one before, or none)
};

// Replaces file `name` in the open folder `directory` by `content`.
std::error_code ReplaceFileAt(int directory, const std::string& name, std::string_view content,
                              Durability durability);

// The same for a file given by its path.
std::error_code ReplaceFile(const std::filesystem::path& file, std::string_view content,
                            Durability durability);

// Writes all of `data`: a write cut short (a full disk, a file-size limit) is followed by
// one for the rest, which fails and so tells why.
std::error_code WriteAll(int descriptor, std::string_view data);

// Flushes a rename or a removal in the open folder `directory` to the disk.
std::error_code FlushDirectory(int directory);

}  // namespace otbor
