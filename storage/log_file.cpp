#include "storage/log_file.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/small_file.h"
#include "devices/system_error_text.h"

namespace otbor {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;

}  // namespace

std::uint64_t FeedLogFrom(int descriptor, std::uint64_t offset, LogReader& reader, int& error) {
    error = 0;
    std::vector<char> chunk(kReadChunk);
    std::uint64_t fed = 0;
    for (;;) {
        const ssize_t got = ::pread(descriptor, chunk.data(), chunk.size(), static_cast<off_t>(offset + fed));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) return fed;
        reader.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
        fed += static_cast<std::uint64_t>(got);
    }
}

std::variant<LogReader, std::string> ReadLogFile(const std::filesystem::path& file) {
    const RegularFile opened = OpenRegularFile(file, Links::kFollow);
    if (opened.outcome != FileOutcome::kRead) return "не удалось открыть журнал " + file.string() + ": " + opened.Refusal();
    LogReader reader;
    int error = 0;
    FeedLogFrom(opened.descriptor, 0, reader, error);
    ::close(opened.descriptor);
    if (error != 0) return "не удалось прочитать журнал " + file.string() + ": " + SystemErrorText(error);
    reader.Finish();
    return reader;
}

}  // namespace otbor
