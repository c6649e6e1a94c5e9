#pragma once

#include <filesystem>
#include <string_view>

namespace otbor::logger {

// Appends one whole line to the sensor file: open (creating the file, and its folder
// when that is missing), one write, close. The controller deletes the file at every
// cycle boundary, so no handle is kept: the next line starts the new file, and a line
// is never split between two files. A write that the system cuts short is taken back,
// so the controller never reads half a line. Returns 0, or the errno of the failure.
int AppendLine(const std::filesystem::path& file, std::string_view line);

// Whether lines can be appended to the file at all, without writing one: creates the
// folder when missing and opens the file for appending. Returns 0, or the errno.
int CheckAppendable(const std::filesystem::path& file);

}  // namespace otbor::logger
