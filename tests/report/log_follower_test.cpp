#include "report/log_follower.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "storage/log_record.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

std::string Record(const std::string& La) {
    ControlState state;
    state.La = La;
    return LogRecord(state);
}

void Append(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
}

class LogFollowerTest : public ::testing::Test {
protected:
    const testing::ScratchDirectory dir_;
    const std::filesystem::path log_ = dir_ / "mylog.log";
    LogFollower follower_{log_};
};

TEST_F(LogFollowerTest, ReadsOnlyTheBytesAddedSinceItsLastLook) {
    const std::string first = Record("00:00:15") + Record("00:00:30");
    testing::WriteFile(log_, first);
    follower_.Start();
    EXPECT_EQ(follower_.Reader().Records().size(), 2u);

    const std::string next = Record("00:00:45");
    Append(log_, next.substr(0, 50));  // the controller is still writing
    follower_.Look();
    EXPECT_EQ(follower_.Reader().Records().size(), 2u);
    Append(log_, next.substr(50));
    follower_.Look();
    EXPECT_EQ(follower_.Reader().Records().size(), 3u);
    EXPECT_EQ(follower_.BytesRead(), first.size() + next.size());
}

TEST_F(LogFollowerTest, AShorterOrReplacedLogIsReadAgainFromItsStart) {
    testing::WriteFile(log_, Record("00:00:15") + Record("00:00:30"));
    follower_.Start();
    testing::WriteFile(log_, Record("00:00:15"));  // cut back
    follower_.Look();
    ASSERT_EQ(follower_.Reader().Records().size(), 1u);

    // Replaced by a rename with a file of the same length.
    testing::WriteFile(dir_ / "new.log", Record("00:01:00"));
    std::filesystem::rename(dir_ / "new.log", log_);
    follower_.Look();
    ASSERT_EQ(follower_.Reader().Records().size(), 1u);
    EXPECT_EQ(follower_.Reader().Records()[0].operatingTime, "00:01:00");
}

TEST_F(LogFollowerTest, ThePlatformsWatcherTellsOfALogCreatedLater) {
    QSignalSpy changed(&follower_, &LogFollower::Changed);
    follower_.Start();  // no log yet
    EXPECT_EQ(changed.count(), 0);
    testing::WriteFile(log_, Record("0"));
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(follower_.Reader().Records().size(), 1u);

    Append(log_, Record("00:00:13"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return follower_.Reader().Records().size() == 2; }, 10000));
}

// A pipe or a device in the log's place is never opened: its refusal is told, and the
// log that later takes its place is read.
TEST_F(LogFollowerTest, WhatIsNotARegularFileIsToldAndTheLogAfterItRead) {
    const struct {
        const char* what;
        void (*plant)(const std::filesystem::path& log);
        const char* refusal;
    } cases[] = {
        {"a pipe", [](const std::filesystem::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
         "это канал (FIFO), а не обычный файл"},
        {"a link to /dev/zero", [](const std::filesystem::path& log) { std::filesystem::create_symlink("/dev/zero", log); },
         "это устройство, а не обычный файл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteFile(log_, Record("00:00:15"));
        follower_.Start();
        ASSERT_EQ(follower_.Reader().Records().size(), 1u);
        std::filesystem::remove(log_);
        c.plant(log_);
        QSignalSpy changed(&follower_, &LogFollower::Changed);
        follower_.Look();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(follower_.Refusal(), c.refusal);
        EXPECT_FALSE(follower_.LogFound());
        EXPECT_TRUE(follower_.Reader().Records().empty());

        std::filesystem::remove(log_);
        testing::WriteFile(log_, Record("00:00:30"));
        follower_.Look();
        EXPECT_EQ(follower_.Refusal(), "");
        ASSERT_EQ(follower_.Reader().Records().size(), 1u);
        EXPECT_EQ(follower_.Reader().Records()[0].operatingTime, "00:00:30");
        std::filesystem::remove(log_);
        follower_.Look();
    }
}

}  // namespace
}  // namespace otbor
