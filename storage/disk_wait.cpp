#include "storage/disk_wait.h"

#include <atomic>

namespace otbor {
namespace {

std::atomic<DiskWaitWatcher*> watcherNow{nullptr};

}  // namespace

void WatchDiskWaits(DiskWaitWatcher* watcher) { watcherNow.store(watcher); }

DiskWait::DiskWait() : watcher_(watcherNow.load()) {
    if (watcher_ != nullptr) watcher_->DiskWaitBegins();
}

DiskWait::~DiskWait() {
    if (watcher_ != nullptr) watcher_->DiskWaitEnded();
}

}  // namespace otbor
