#include "storage/hang_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ScratchDirectory;

// The guard writes it, the next start reads it and removes it once told.
TEST(HangRecordTest, WhatIsSavedLoadsBackUntilRemoved) {
    const ScratchDirectory directory;
    EXPECT_EQ(LoadHangRecord(directory.Path()), std::nullopt);
    const HangRecord record{"2025-05-12 14:03:27", 30, true};
    ASSERT_FALSE(SaveHangRecord(record, directory.Path()));
    EXPECT_EQ(LoadHangRecord(directory.Path()), record);
    ASSERT_FALSE(RemoveHangRecord(directory.Path()));
    EXPECT_EQ(LoadHangRecord(directory.Path()), std::nullopt);
}

// A record cut short or damaged still tells of the stop, with what it says.
TEST(HangRecordTest, ADamagedRecordStillTellsOfTheStop) {
    struct Case {
        const char* text;
        HangRecord expected;
    };
    const Case cases[] = {
        {"when=2025-05-12 14:03:27\nsilent-seconds=6\nin-disk-write=no\n", {"2025-05-12 14:03:27", 6, false}},
        {"when=2025-05-12 14:03:27\nsilent-sec", {"2025-05-12 14:03:27", 0, false}},
        {"\x01\x02garbage", {}},
        {"silent-seconds=x\nin-disk-write=yes\nnewer=1\n", {"", 0, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadHangRecordText(c.text), c.expected) << c.text;
}

// The stop is told in the local time of the computer.
TEST(HangRecordTest, TheStopIsStampedInLocalTime) {
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    setenv("TZ", "Europe/Moscow", 1);
    tzset();
    const HangRecord record = HangRecordAt(1'747'058'607, 6, false);  // 2025-05-12 14:03:27 UTC
    before ? setenv("TZ", kept.c_str(), 1) : unsetenv("TZ");
    tzset();
    EXPECT_EQ(record.when, "2025-05-12 17:03:27");
}

}  // namespace
}  // namespace otbor
