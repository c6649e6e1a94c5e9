#include "storage/settings_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ScratchDirectory;

TEST(SettingsFileTest, WhatIsSavedLoadsBack) {
    const ScratchDirectory directory;
    EXPECT_EQ(LoadSettings(directory.Path()), OperatorSettings{});  // no file: the defaults

    OperatorSettings settings;
    settings.waitForWarmUp = true;
    settings.referencePressure = 1003.4;
    settings.dephlegmatorRise = {2.5, 7.25};
    settings.coolingWaterMinimum = 0.45;
    ASSERT_EQ(SaveSettings(settings, directory.Path()), std::nullopt);
    EXPECT_EQ(LoadSettings(directory.Path()), settings);
}

TEST(SettingsFileTest, ALineThatCannotBeReadLeavesItsSettingAtTheDefault) {
    struct Case {
        const char* text;
        OperatorSettings expected;
    };
    const Case cases[] = {
        {"wait-for-warm-up=1\r\nreference-pressure-hpa=998.5\r\n", {true, 998.5}},
        {"wait-for-warm-up=yes\nreference-pressure-hpa=99x\n", {}},
        {"# wait-for-warm-up=1\nnewer-setting=3\nwait-for-warm-up\n", {}},
        {"reference-pressure-hpa=1013.25", {false, 1013.25}},  // the last line without its end
    };
    for (const Case& c : cases) EXPECT_EQ(ReadSettingsText(c.text), c.expected) << c.text;
}

// The limits of the cooling's watch, each within its range or left at its default.
TEST(SettingsFileTest, TheCoolingLimitsAreReadWithinTheirRanges) {
    const struct {
        const char* text;
        RiseLimit rise;
        double waterMinimum;
    } cases[] = {
        {"", {1.5, 10}, 0.3},
        {"dephlegmator-rise-c-per-min=3\ndephlegmator-rise-within-c=5.5\ncooling-water-min-l-per-min=0.5\n",
         {3, 5.5},
         0.5},
        {"dephlegmator-rise-c-per-min=0\ndephlegmator-rise-within-c=-1\ncooling-water-min-l-per-min=101\n",
         {1.5, 10},
         0.3},
        {"dephlegmator-rise-c-per-min=2,5\ndephlegmator-rise-within-c=nan\ncooling-water-min-l-per-min=\n",
         {1.5, 10},
         0.3},
        {"cooling-water-min-l-per-min=0\ndephlegmator-rise-within-c=0\n", {1.5, 0}, 0},
    };
    for (const auto& c : cases) {
        const OperatorSettings settings = ReadSettingsText(c.text);
        EXPECT_EQ(settings.dephlegmatorRise, c.rise) << c.text;
        EXPECT_EQ(settings.coolingWaterMinimum, c.waterMinimum) << c.text;
    }
    EXPECT_NE(SettingsText({}).find("dephlegmator-rise-c-per-min=1.5\ndephlegmator-rise-within-c=10\n"
                                    "cooling-water-min-l-per-min=0.3\n"),
              std::string::npos)
        << "written as the operator reads them";
}

TEST(SettingsFileTest, AFailedSaveSaysWhy) {
    const ScratchDirectory directory;
    const std::optional<std::string> problem =
        SaveSettings(OperatorSettings{}, directory.Path() / "нет такого каталога");
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("settings.txt"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace otbor
