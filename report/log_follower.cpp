#include "report/log_follower.h"

#include <sys/stat.h>

#include <QString>

#include <fstream>
#include <vector>

namespace otbor {
namespace {

constexpr std::size_t kReadChunk = 1 << 20;

QString PathText(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

LogFollower::LogFollower(std::filesystem::path log, QObject* parent)
    : QObject(parent), log_(std::move(log)) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogFollower::Look);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LogFollower::Look);
}

void LogFollower::Start() {
    const std::filesystem::path directory = log_.has_parent_path() ? log_.parent_path() : ".";
    watcher_.addPath(PathText(directory));
    Look();
}

void LogFollower::StartOver() {
    reader_ = LogReader();
    offset_ = 0;
}

// A file replaced by a rename loses its watch, so it is watched again at every look.
void LogFollower::WatchLog() {
    if (!watcher_.files().contains(PathText(log_))) watcher_.addPath(PathText(log_));
}

void LogFollower::Look() {
    struct stat status {};
    if (::stat(log_.c_str(), &status) != 0) {
        if (!identity_) return;
        identity_.reset();  // removed: whatever comes next is a new log
        StartOver();
        emit Changed();
        return;
    }
    WatchLog();
    const FileIdentity identity{status.st_dev, status.st_ino};
    const auto size = static_cast<std::uint64_t>(status.st_size);
    bool changed = false;
    if (identity_ != identity || size < offset_) {
        changed = true;  // found, replaced or cut: even an empty log is news to the window
        identity_ = identity;
        StartOver();
    }
    if (size > offset_) {
        std::ifstream input(log_, std::ios::binary);
        input.seekg(static_cast<std::streamoff>(offset_));
        std::vector<char> chunk(kReadChunk);
        while (input.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || input.gcount() > 0) {
            const auto count = static_cast<std::size_t>(input.gcount());
            reader_.Feed(std::string_view(chunk.data(), count));
            offset_ += count;
            bytesRead_ += count;
            changed = true;
        }
    }
    if (changed) emit Changed();
}

}  // namespace otbor
