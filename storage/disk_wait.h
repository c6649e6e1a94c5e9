#pragma once

namespace otbor {

// A write flushed to the disk may take seconds on a slow one (a USB stick's fsync
// can), and the program's event loop waits for it. Whoever watches that loop for a
// hang is told before and after each such write, so that it can tell a slow disk from
// a hung program. One watcher for the whole process, none unless one is set.
class DiskWaitWatcher {
public:
    virtual ~DiskWaitWatcher() = default;
    virtual void DiskWaitBegins() = 0;
    virtual void DiskWaitEnded() = 0;
};

// Sets the watcher, or none with nullptr; it must outlive every write from then on
// until it is unset.
void WatchDiskWaits(DiskWaitWatcher* watcher);

// Tells the watcher, if any, for as long as it lives: one around each durable write.
class DiskWait {
public:
    DiskWait();
    ~DiskWait();
    DiskWait(const DiskWait&) = delete;
    DiskWait& operator=(const DiskWait&) = delete;

private:
    DiskWaitWatcher* watcher_;
};

}  // namespace otbor
