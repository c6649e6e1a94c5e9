#include "logger/sensor_file_appender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/appended_file.h"
#include "common/file_replacement.h"

namespace otbor::logger {
namespace {

constexpr mode_t kNewFileMode = 0644;

// The file open for appending, its folder made when it is missing.
AppendedFile OpenForAppending(const std::filesystem::path& file) {
    AppendedFile opened = otbor::OpenForAppending(AT_FDCWD, file, O_WRONLY, kNewFileMode);
    if (opened.error == std::errc::no_such_file_or_directory && file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) return {-1, error};
        opened = otbor::OpenForAppending(AT_FDCWD, file, O_WRONLY, kNewFileMode);
    }
    return opened;
}

// A line written in part is cut back off: the reader never sees half a line.
std::error_code WriteWhole(const AppendedFile& file, std::string_view line) {
    const std::error_code error = WriteAll(file.descriptor, line);
    if (error) {
        [[maybe_unused]] const int truncated = ::ftruncate(file.descriptor, file.size);
    }
    return error;
}

}  // namespace

std::error_code AppendLine(const std::filesystem::path& file, std::string_view line) {
    const AppendedFile opened = OpenForAppending(file);
    if (opened.error) return opened.error;
    const std::error_code writeError = WriteWhole(opened, line);
    if (::close(opened.descriptor) != 0 && !writeError) return {errno, std::generic_category()};
    return writeError;
}

std::error_code CheckAppendable(const std::filesystem::path& file) {
    const AppendedFile opened = OpenForAppending(file);
    if (!opened.error) ::close(opened.descriptor);
    return opened.error;
}

}  // namespace otbor::logger
