#include "controller/pressure_file.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

// What the logger writes reads back; anything else on the line, a pressure that is no
// number, or a time no reading can have is no reading at all.
TEST(PressureFileTest, OnlyAWholePlausibleLineIsAReading) {
    const struct {
        const char* content;
        std::optional<PressureReading> reading;
    } cases[] = {
        {"1013.25 1766671234\n", PressureReading{1013.25, 1766671234}},
        {"700.00 1766671234\n", PressureReading{700, 1766671234}},  // shown as implausible
        {"1013.25 946684800\n", PressureReading{1013.25, 946684800}},  // 2000-01-01
        {"1013.25 4102444800\n", PressureReading{1013.25, 4102444800}},  // 2100-01-01
        {"1013.25 1766671234", std::nullopt},  // cut short
        {"1013.25 1766671234abc\n", std::nullopt},
        {"1013.25 1766671234 1\n", std::nullopt},
        {"1013.25 1766671234\n\n", std::nullopt},
        {"1013.25 1766671234.5\n", std::nullopt},
        {"nan 1766671234\n", std::nullopt},
        {"-nan 1766671234\n", std::nullopt},
        {"inf 1766671234\n", std::nullopt},
        {"1013.25 nan\n", std::nullopt},
        {"1000.00 -9223372036854775807\n", std::nullopt},
        {"1000.00 9223372036854775807\n", std::nullopt},
        {"1000.00 99999999999999999999\n", std::nullopt},
        {"1013.25 946684799\n", std::nullopt},
        {"1013.25 4102444801\n", std::nullopt},
        {"1013.25 0\n", std::nullopt},
        {"1013,25 1766671234\n", std::nullopt},
        {" 1013.25 1766671234\n", std::nullopt},
        {"\n", std::nullopt},
    };
    const testing::ScratchDirectory directory;
    const std::filesystem::path file = directory / kPressureFileName;
    for (const auto& c : cases) {
        testing::WriteFile(file, c.content);
        EXPECT_EQ(ReadPressureFile(file), c.reading) << c.content;
    }
    std::filesystem::remove(file);
    EXPECT_EQ(ReadPressureFile(file), std::nullopt) << "no file";
}

TEST(PressureFileTest, WhatIsReplacedReadsBack) {
    const testing::ScratchDirectory directory;
    const std::filesystem::path file = directory / kPressureFileName;
    const PressureReading reading{1008.42, 1766671234};
    ASSERT_EQ(ReplacePressureFile(file, reading), 0);
    EXPECT_EQ(testing::ReadFile(file), "1008.42 1766671234\n");
    EXPECT_EQ(ReadPressureFile(file), reading);
}

}  // namespace
}  // namespace otbor
