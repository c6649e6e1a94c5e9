#include "report/log_follower.h"

#include <unistd.h>

#include <QString>

#include <utility>

#include "common/small_file.h"
#include "devices/system_error_text.h"
#include "storage/log_file.h"

namespace otbor {
namespace {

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

// A log that is there but not a regular file is never opened: it is told, and the
// records read before are dropped as when the log is removed.
void LogFollower::Look() {
    const RegularFile opened = OpenRegularFile(log_, Links::kFollow);
    if (opened.outcome != FileOutcome::kRead) {
        LoseLog(opened.outcome == FileOutcome::kMissing ? "" : opened.Refusal());
        return;
    }
    WatchLog();
    const FileIdentity identity{opened.status.st_dev, opened.status.st_ino};
    const auto size = static_cast<std::uint64_t>(opened.status.st_size);
    const std::string refusedBefore = std::exchange(refusal_, "");
    bool changed = false;
    if (identity_ != identity || size < offset_) {
        changed = true;  // found, replaced or cut: even an empty log is news to the window
        identity_ = identity;
        StartOver();
    }
    if (size > offset_) {
        int error = 0;
        const std::uint64_t fed = FeedLogFrom(opened.descriptor, offset_, reader_, error);
        offset_ += fed;
        bytesRead_ += fed;
        changed = changed || fed > 0;
        if (error != 0) refusal_ = SystemErrorText(error);  // read on from here at the next look
    }
    ::close(opened.descriptor);
    if (changed || refusal_ != refusedBefore) emit Changed();
}

void LogFollower::LoseLog(const std::string& refusal) {
    if (!identity_ && refusal == refusal_) return;
    identity_.reset();  // whatever comes next is a new log
    refusal_ = refusal;
    StartOver();
    emit Changed();
}

}  // namespace otbor
