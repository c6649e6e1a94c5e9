#include "mqtt/log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "storage/state_file.h"

namespace otbor::mqtt {
namespace {

// What one look reads at most; a log that grew by more at once goes on at the next.
constexpr std::size_t kMostReadAtOnce = 1024 * 1024;
// Far beyond any event line; a longer line is no event and is passed over.
constexpr std::size_t kLongestLine = 64 * 1024;

off_t SizeOf(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? status.st_size : 0;
}

}  // namespace

LogFollower::LogFollower(std::filesystem::path directory, QObject* parent)
    : QObject(parent), file_(directory / kLogFileName), watch_(directory, kLogFileName) {
    connect(&watch_, &FileArrivalWatch::Arrived, this, &LogFollower::ReadOn);
}

std::optional<std::string> LogFollower::Start() {
    readUpTo_ = SizeOf(file_);
    return watch_.Start();
}

void LogFollower::ReadOn() {
    const int descriptor = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        if (status.st_size < readUpTo_) {
            readUpTo_ = 0;
            partLine_.clear();
        }
        std::string bytes(kMostReadAtOnce, '\0');
        const ssize_t read = ::pread(descriptor, bytes.data(), bytes.size(), readUpTo_);
        if (read > 0) {
            readUpTo_ += read;
            Take(std::string_view(bytes.data(), static_cast<std::size_t>(read)));
        }
    }
    ::close(descriptor);
}

void LogFollower::Take(std::string_view bytes) {
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
        partLine_.append(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
        if (partLine_.ends_with('\r')) {
            partLine_.pop_back();
            if (const std::optional<LogEvent> event = ReadLogEventLine(partLine_)) emit EventRead(*event);
        }
        partLine_.clear();
    }
    partLine_.append(bytes.substr(0, kLongestLine - std::min(kLongestLine, partLine_.size())));
}

}  // namespace otbor::mqtt
