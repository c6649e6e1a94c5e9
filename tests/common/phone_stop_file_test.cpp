// The file that hands the phone's stop from otbor-mqtt to otbor: what it reads back,
// and every file in its place that is not one of presses, refused without waiting or
// following.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <variant>

#include "common/file_replacement.h"
#include "common/phone_stop_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace otbor;
using otbor::testing::ReadFile;
using otbor::testing::ScratchDirectory;
using otbor::testing::WriteFile;

using Marks = std::vector<std::string>;

TEST(PhoneStopFile, WhatIsWrittenReadsBackTheLatestFirst) {
    const ScratchDirectory dir;
    EXPECT_EQ(std::get<Marks>(ReadPhoneStops(dir.Path())), Marks{}) << "no file, no press";
    const Marks marks = {"2025-05-01T12:00:00.123456+03:00", "1746090000"};
    ASSERT_FALSE(WritePhoneStops(dir.Path(), marks));
    EXPECT_EQ(std::get<Marks>(ReadPhoneStops(dir.Path())), marks);
    EXPECT_TRUE(ReadFile(dir / kPhoneStopFileName).starts_with("# ")) << "it says what it is";
}

// Where a link was planted at the temporary name, the file is written and the link's
// target left alone.
TEST(PhoneStopFile, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
    const ScratchDirectory dir;
    WriteFile(dir / "target", "kept\n");
    fs::create_symlink(dir / "target", dir / (std::string(kPhoneStopFileName) + std::string(kTemporarySuffix)));
    ASSERT_FALSE(WritePhoneStops(dir.Path(), {"mark"}));
    EXPECT_EQ(ReadFile(dir / "target"), "kept\n");
    EXPECT_EQ(std::get<Marks>(ReadPhoneStops(dir.Path())), Marks{"mark"});
}

TEST(PhoneStopFile, AnythingButPressesIsRefusedAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    const Case cases[] = {
        {"another command", [](const fs::path& f) { WriteFile(f, "start 123\n"); }, "нужно «stop МЕТКА»"},
        {"a mark with a blank", [](const fs::path& f) { WriteFile(f, "stop 1 2\n"); }, "строка 1"},
        {"a control character", [](const fs::path& f) { WriteFile(f, "stop a\tb\n"); }, "нужно «stop МЕТКА»"},
        {"a mark too long", [](const fs::path& f) { WriteFile(f, "stop " + std::string(65, 'x') + "\n"); },
         "до 64"},
        {"a line cut short", [](const fs::path& f) { WriteFile(f, "stop 1\nstop 2"); }, "строка 2"},
        {"a FIFO", [](const fs::path& f) { ::mkfifo(f.c_str(), 0600); }, "не обычный файл"},
        {"a directory", [](const fs::path& f) { fs::create_directory(f); }, "не обычный файл"},
        {"a link", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "символическая ссылка"},
        {"oversized", [](const fs::path& f) { WriteFile(f, std::string(20000, '#') + "\n"); }, "слишком велик"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDirectory dir;
        c.make(dir / kPhoneStopFileName);
        const auto read = ReadPhoneStops(dir.Path());
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        EXPECT_NE(std::get<std::string>(read).find(c.said), std::string::npos) << std::get<std::string>(read);
    }
}

}  // namespace
