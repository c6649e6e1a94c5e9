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
    ASSERT_EQ(SaveSettings(settings, directory.Path()), std::nullopt);
    EXPECT_EQ(LoadSettings(directory.Path()), settings);
}

TEST(SettingsFileTest, ALineThatCannotBeReadLeavesItsSettingAtTheDefault) {
    struct Case {
        const char* text;
        OperatorSettings expected;
    };
    const Case cases[] = {
        {"wait-for-warm-up=1\r\nreference-pressure-hpa=998.5\r\n", {true, 998.5, {}}},
        {"wait-for-warm-up=yes\nreference-pressure-hpa=99x\n", {}},
        {"# wait-for-warm-up=1\nnewer-setting=3\nwait-for-warm-up\n", {}},
        {"reference-pressure-hpa=1013.25", {false, 1013.25, {}}},  // the last line without its end
    };
    for (const Case& c : cases) EXPECT_EQ(ReadSettingsText(c.text), c.expected) << c.text;
}

TEST(SettingsFileTest, TheRunProgramsSettingsLoadBackEachUnderItsName) {
    const ScratchDirectory directory;
    OperatorSettings settings;
    settings.program.chargeLitres = 1.5;
    settings.program.headsMeasure = program::HeadsMeasure::kMillilitres;
    settings.program.bodyLaw = program::BodyLaw::kPackingThreshold;
    settings.program.tails = false;
    settings.program.probeRiseC = 0.07;
    ASSERT_EQ(SaveSettings(settings, directory.Path()), std::nullopt);
    EXPECT_EQ(LoadSettings(directory.Path()), settings);
    const std::string text = SettingsText(settings);
    for (const char* line : {"charge-litres=1.5\n", "heads-measure=ml\n", "body-law=packing-threshold\n", "tails=0\n",
                             "body-probe-rise-c=0.07\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

TEST(SettingsFileTest, ARunProgramsValueOutOfItsRangeOrWordsIsTheDefault) {
    const program::ProgramSettings defaults;
    for (const char* text : {"charge-litres=0\n", "charge-litres=1e9\n", "charge-litres=30л\n", "body-law=fast\n",
                             "tails=yes\n", "heads-measure=\n"}) {
        EXPECT_EQ(ReadSettingsText(text).program, defaults) << text;
    }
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
