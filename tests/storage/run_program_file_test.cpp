#include "storage/run_program_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ScratchDirectory;

TEST(RunProgramFileTest, ARunSavedLoadsBackAndGoesWhenGivenUp) {
    const ScratchDirectory directory;
    EXPECT_EQ(LoadRunRecord(directory.Path()), std::nullopt);
    program::RunRecord record;
    record.stage = program::Stage::kTailsJar;
    record.paused = true;
    record.runSeconds = 11385.5;
    record.headsMl = 60.123456789;
    record.bodyMl = 482.75;
    record.t0C = 78.2081234;
    record.body = {program::BodyState::Phase::kStopped, 520, 416, 0.81, 95, 0.4};
    record.stages = {{program::Stage::kWarmUp, 0}, {program::Stage::kStabilising, 127.5}};
    ASSERT_EQ(SaveRunRecord(record, directory.Path()), std::nullopt);
    EXPECT_EQ(LoadRunRecord(directory.Path()), record);
    ASSERT_EQ(RemoveRunRecord(directory.Path()), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(directory.Path() / kRunProgramFileName));
    EXPECT_EQ(RemoveRunRecord(directory.Path()), std::nullopt);  // nothing to remove
}

TEST(RunProgramFileTest, AFileWithoutAStageIsNoRun) {
    const ScratchDirectory directory;
    testing::WriteFile(directory.Path() / kRunProgramFileName, "# otbor\nbody-ml=12\n");
    EXPECT_EQ(LoadRunRecord(directory.Path()), std::nullopt);
}

TEST(RunProgramFileTest, AFailedSaveSaysWhy) {
    const ScratchDirectory directory;
    const std::optional<std::string> problem = SaveRunRecord({}, directory.Path() / "нет такого каталога");
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(kRunProgramFileName), std::string::npos) << *problem;
}

}  // namespace
}  // namespace otbor
