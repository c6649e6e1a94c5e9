#include "storage/calibration_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

class CalibrationFileTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return dir_ / kCalibrationFileName; }

    const ScratchDirectory dir_;
};

// Figures that have no short decimal form must read back to the same double.
TEST_F(CalibrationFileTest, WhatIsWrittenReadsBackExactly) {
    const Calibration written{{0.146 / 170.3, 61.0 / 3},
                              {{150, 81.25, 1000}, {600, 97.2, 200}, {150, 1.0 / 3, 7}}};
    ASSERT_FALSE(WriteCalibration(dir_.Path(), written));
    const StoredCalibration read = ReadCalibration(dir_.Path());
    ASSERT_TRUE(read.calibration) << read.problem;
    EXPECT_EQ(*read.calibration, written);
    EXPECT_FALSE(std::filesystem::exists(dir_ / (std::string(kCalibrationFileName) + ".tmp")));
}

TEST_F(CalibrationFileTest, NoFileIsNoCalibrationAndNoProblem) {
    EXPECT_TRUE(ReadCalibration(dir_.Path()).Absent());
}

TEST_F(CalibrationFileTest, RemovingLeavesNoCalibration) {
    ASSERT_FALSE(WriteCalibration(dir_.Path(), {{0.0009, 60}, {}}));
    EXPECT_FALSE(RemoveCalibration(dir_.Path()));
    EXPECT_TRUE(ReadCalibration(dir_.Path()).Absent());
    EXPECT_EQ(RemoveCalibration(dir_.Path()), std::errc::no_such_file_or_directory);
}

TEST_F(CalibrationFileTest, AFolderInItsPlaceIsAProblem) {
    std::filesystem::create_directory(File());
    const StoredCalibration read = ReadCalibration(dir_.Path());
    EXPECT_FALSE(read.calibration);
    EXPECT_NE(read.problem.find(File().string()), std::string::npos) << read.problem;
}

// A file that is there but cannot be opened is the operator's problem to see, not a
// valve without calibration whose volumes quietly fall back to the standard flow.
TEST_F(CalibrationFileTest, AFileThatCannotBeOpenedIsAProblem) {
    testing::OpenToOthers(dir_.Path().c_str());
    const struct {
        const char* what;
        void (*make)(const std::filesystem::path& file);
        const char* why;
    } cases[] = {
        {"a file the operator may not read",
         [](const std::filesystem::path& file) {
             WriteFile(file, "flow-ml-per-ms 0.001\ndead-time-ms 40\n");
             std::filesystem::permissions(file, std::filesystem::perms::owner_write);
         },
         "нет прав доступа"},
        {"a symlink loop, refused as the link it is",
         [](const std::filesystem::path& file) { std::filesystem::create_symlink(file.filename(), file); },
         "это символическая ссылка, а свой файл программа по ссылке не читает"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(File());
        c.make(File());
        const testing::OrdinaryUser user;
        const StoredCalibration read = ReadCalibration(dir_.Path());
        EXPECT_FALSE(read.calibration);
        EXPECT_EQ(read.problem, "калибровку клапана " + File().string() + " не удалось прочитать: " + c.why);
    }
}

TEST_F(CalibrationFileTest, CommentsBlankLinesAndCarriageReturnsAreRead) {
    WriteFile(File(), "# mine\r\n\r\ndead-time-ms 40\r\n  flow-ml-per-ms   0.001\r\n");
    const StoredCalibration read = ReadCalibration(dir_.Path());
    ASSERT_TRUE(read.calibration) << read.problem;
    EXPECT_EQ(read.calibration->flow.millilitresPerMs, 0.001);
    EXPECT_EQ(read.calibration->flow.deadTimeMs, 40);
}

struct DamagedCase {
    const char* name;
    const char* text;
    const char* why;
};

const DamagedCase kDamaged[] = {
    {"Empty", "", "нет расхода или мёртвого времени"},
    {"NoDeadTime", "flow-ml-per-ms 0.001\n", "нет расхода или мёртвого времени"},
    {"CutInsideANumber", "flow-ml-per-ms 0.001\ndead-time-ms 4x\n", "без числа"},
    {"TwoFlows", "flow-ml-per-ms 0.001\nflow-ml-per-ms 0.002\ndead-time-ms 4\n", "повторена"},
    {"ZeroFlow", "flow-ml-per-ms 0\ndead-time-ms 4\n", "расход не больше нуля"},
    {"NegativeDeadTime", "flow-ml-per-ms 0.001\ndead-time-ms -1\n", "мёртвое время вне"},
    {"DeadTimeOfAWholePulse", "flow-ml-per-ms 0.001\ndead-time-ms 750\n", "мёртвое время вне"},
    {"NotANumber", "flow-ml-per-ms nan\ndead-time-ms 4\n", "без числа"},
    {"AFlowBeyondAnyValve", "flow-ml-per-ms 1e306\ndead-time-ms 4\n",
     "расход 1e+306 мл/мс вне того, что может дать клапан: от 0.000001 до 1 мл/мс"},
    {"AFlowBelowAnyValve", "flow-ml-per-ms 0.0000009\ndead-time-ms 4\n",
     "расход 9e-07 мл/мс вне того"},
    {"UnknownLine", "flow-ml-per-ms 0.001\ndead-time-ms 4\nvolume 3\n", "«volume»"},
    {"APointOfNoPulses", "flow-ml-per-ms 0.001\ndead-time-ms 4\npoint 150 80 0\n",
     "число импульсов 0"},
    {"APointCut", "flow-ml-per-ms 0.001\ndead-time-ms 4\npoint 150 80\n", "«point»"},
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedCalibrationTest : public CalibrationFileTest,
                               public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedCalibrationTest, IsAProblemNamingTheFileAndWhy) {
    WriteFile(File(), GetParam().text);
    const StoredCalibration read = ReadCalibration(dir_.Path());
    EXPECT_FALSE(read.calibration);
    EXPECT_NE(read.problem.find(File().string() + " повреждена"), std::string::npos) << read.problem;
    EXPECT_NE(read.problem.find(GetParam().why), std::string::npos) << read.problem;
}

INSTANTIATE_TEST_SUITE_P(Texts, DamagedCalibrationTest, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

// The reason goes to stderr and into the window's problem strip: a damaged file's bytes
// (escape sequences, NUL, broken characters, a line of any length) only as a short,
// readable excerpt.
TEST_F(CalibrationFileTest, AReasonQuotesTheFileOnlyInAShortReadableExcerpt) {
    for (const std::string& line :
         {"\x1b[2J\x1b]0;x\x07" + std::string(60000, 'x'), std::string("fl\0w\xD0 1", 7),
          std::string("flow-ml-per-ms\xC3\x28 0.001")}) {
        WriteFile(File(), "dead-time-ms 4\n" + line + "\n");
        const std::string problem = ReadCalibration(dir_.Path()).problem;
        ASSERT_NE(problem.find("повреждена"), std::string::npos) << problem;
        EXPECT_LT(problem.size(), File().string().size() + 200) << problem;
        EXPECT_EQ(std::count_if(problem.begin(), problem.end(),
                                [](unsigned char c) { return c < 0x20 || c == 0x7F; }),
                  0)
            << problem;
        EXPECT_NE(problem.find("«"), std::string::npos) << problem;
    }
}

// What a fit may keep, the reader takes back: the most points, each with the longest
// volume a double can be written with.
TEST_F(CalibrationFileTest, TheLargestCalibrationAFitMakesReadsBack) {
    const Calibration largest{{0.0009, 60},
                              std::vector<MeasuredPoint>(kMostPoints, {750, 4.9e-324, 10000})};
    ASSERT_FALSE(WriteCalibration(dir_.Path(), largest));
    const StoredCalibration read = ReadCalibration(dir_.Path());
    ASSERT_TRUE(read.calibration) << read.problem;
    EXPECT_EQ(read.calibration->points.size(), kMostPoints);

    Calibration tooMany = largest;
    tooMany.points.push_back({150, 81, 1000});
    WriteFile(File(), CalibrationText(tooMany));
    EXPECT_NE(ReadCalibration(dir_.Path()).problem.find("больше 100 измерений"), std::string::npos);
}

TEST_F(CalibrationFileTest, AHugeFileIsDamaged) {
    WriteFile(File(), "flow-ml-per-ms 0.001\ndead-time-ms 4\n" + std::string(100000, '#'));
    EXPECT_NE(ReadCalibration(dir_.Path()).problem.find("слишком велик"), std::string::npos);
}

}  // namespace
}  // namespace otbor
