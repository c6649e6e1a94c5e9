#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "storage/log_reader.h"

// The process log as otbor-report reads it: a week of records and more, so it is read
// in chunks at any length, but opened only when it is a regular file
// (common/small_file.h): a pipe in its place would hold the reader for good, a device
// such as /dev/zero fill its memory.

namespace otbor {

// Feeds `reader` with what the open log holds from `offset` to its end, and returns the
// bytes fed; `error` is the errno of a read that failed, 0 otherwise.
std::uint64_t FeedLogFrom(int descriptor, std::uint64_t offset, LogReader& reader, int& error);

// The whole log at `file`, read to its end, or why it was not, one Russian line:
// "не удалось открыть журнал mylog.log: это канал (FIFO), а не обычный файл".
std::variant<LogReader, std::string> ReadLogFile(const std::filesystem::path& file);

}  // namespace otbor
