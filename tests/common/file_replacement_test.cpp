// The one way a file is replaced: whatever stands at the temporary name is removed, never
// written through, and a replacement that fails leaves the file as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/file_replacement.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

TEST(FileReplacementTest, WhateverStandsAtTheTemporaryNameIsNeverWrittenThrough) {
    const struct {
        const char* what;
        std::function<void(const fs::path& temporary, const fs::path& elsewhere)> plant;
        bool replaced;
    } cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, true},
        {"a file left by a save that died",
         [](const fs::path& temporary, const fs::path&) { WriteFile(temporary, "half a sav"); }, true},
        {"a link to another file",
         [](const fs::path& temporary, const fs::path& elsewhere) { fs::create_symlink(elsewhere, temporary); },
         true},
        {"a link to a file not yet there",
         [](const fs::path& temporary, const fs::path& elsewhere) {
             fs::remove(elsewhere);
             fs::create_symlink(elsewhere, temporary);
         },
         true},
        {"a folder",
         [](const fs::path& temporary, const fs::path&) { fs::create_directories(temporary / "inside"); },
         false},
    };
    for (const Durability durability : {Durability::kOnDisk, Durability::kUnflushed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (durability == Durability::kOnDisk ? ", on disk" : ""));
            const ScratchDirectory directory;
            const fs::path file = directory / "file.txt";
            const fs::path elsewhere = directory / "elsewhere.txt";
            WriteFile(file, "old\n");
            WriteFile(elsewhere, "keep me\n");
            c.plant(directory / "file.txt.tmp", elsewhere);
            const bool elsewhereThere = fs::exists(elsewhere);

            const std::error_code error = ReplaceFile(file, "new\n", durability);
            EXPECT_EQ(!error, c.replaced) << error.message();
            EXPECT_EQ(ReadFile(file), c.replaced ? "new\n" : "old\n");
            EXPECT_EQ(fs::exists(elsewhere), elsewhereThere);
            if (elsewhereThere) {
                EXPECT_EQ(ReadFile(elsewhere), "keep me\n");
            }
            if (c.replaced) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(directory / "file.txt.tmp")));
            }
        }
    }
}

TEST(FileReplacementTest, AFileWithoutAFolderIsCreatedInTheWorkingOne) {
    const ScratchDirectory directory;
    const fs::path before = fs::current_path();
    fs::current_path(directory.Path());
    const std::error_code error = ReplaceFile("here.txt", "text", Durability::kUnflushed);
    fs::current_path(before);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(ReadFile(directory / "here.txt"), "text");
}

}  // namespace
}  // namespace otbor
