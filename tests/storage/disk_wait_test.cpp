#include "storage/disk_wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "storage/durable_directory.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ScratchDirectory;

// What the watcher hears: "[" as a wait begins, "]" as it ends, and what the file held
// at each moment, so that the wait is seen to span the write.
class RecordingWatcher : public DiskWaitWatcher {
public:
    explicit RecordingWatcher(std::function<std::string()> look) : look_(std::move(look)) {
        WatchDiskWaits(this);
    }
    ~RecordingWatcher() override { WatchDiskWaits(nullptr); }

    void DiskWaitBegins() override { heard += "[" + look_(); }
    void DiskWaitEnded() override { heard += "]" + look_(); }

    std::string heard;

private:
    std::function<std::string()> look_;
};

// Every durable write waits for the disk, and is told so around it, once.
TEST(DiskWaitTest, EachDurableWriteIsToldAroundIt) {
    const ScratchDirectory directory;
    const auto file = directory / "f";
    struct Case {
        const char* what;
        std::function<void(DurableDirectory&)> write;
        std::string heard;
    };
    const Case cases[] = {
        {"replace", [](DurableDirectory& files) { files.Replace("f", "new"); }, "[old]new"},
        {"append", [](DurableDirectory& files) { files.Append("f", "+"); }, "[old]old\n+"},
        {"remove", [](DurableDirectory& files) { files.Remove("f"); }, "[old]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteFile(file, "old");
        DurableDirectory files(directory.Path());
        RecordingWatcher watcher([&] { return testing::ReadFile(file); });
        c.write(files);
        EXPECT_EQ(watcher.heard, c.heard);
    }
}

}  // namespace
}  // namespace otbor
