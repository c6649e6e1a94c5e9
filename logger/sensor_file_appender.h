#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace otbor::logger {

// Appends one whole line to the sensor file: open (creating the file, and its folder
// when that is missing), one write, close. The controller deletes the file at every
// cycle boundary, so no handle is kept: the next line starts the new file, and a line
// is never split between two files. A write that the system cuts short is taken back,
// so the controller never reads half a line. Only a regular file is written, never
// through a link (common/appended_file.h): a pipe or a device in its place is refused,
// never waited on. Returns what failed, or nothing.
std::error_code AppendLine(const std::filesystem::path& file, std::string_view line);

// Whether lines can be appended to the file at all, without writing one: creates the
// folder when missing and opens the file for appending.
std::error_code CheckAppendable(const std::filesystem::path& file);

}  // namespace otbor::logger
