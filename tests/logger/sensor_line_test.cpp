// The sensor file's lines: their columns as the controller reads them, and how they
// reach the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "controller/sensor_line.h"
#include "controller/text_forms.h"
#include "logger/sensor_file_appender.h"
#include "logger/sensor_line_format.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::logger {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

constexpr TimeOfDay kNoon2{12, 0, 2};

std::string FieldOf(const std::string& line, SensorField field) {
    return line.substr(field.first - 1, field.Width());
}

TEST(SensorLineFormatTest, PutsEachReadingInItsColumns) {
    const std::string line = FormatSensorLine(kNoon2, {76500, 78125, 95062});
    EXPECT_EQ(line, " 12:00:02   76.500    78.125    95.062\r\n");
    EXPECT_EQ(LenientNumber(FieldOf(line, kDephlegmatorField)), 76.5);
    EXPECT_EQ(LenientNumber(FieldOf(line, kPackingField)), 78.125);
    EXPECT_EQ(LenientNumber(FieldOf(line, kThirdField)), 95.062);
}

TEST(SensorLineFormatTest, LeavesNineBlanksWhereThereIsNoReading) {
    const std::string line = FormatSensorLine({7, 5, 9}, {std::nullopt, 100000, std::nullopt});
    EXPECT_EQ(line, " 07:05:09            100.000          \r\n");
    EXPECT_EQ(FieldOf(line, kDephlegmatorField), std::string(9, ' '));
    EXPECT_EQ(FieldOf(line, kThirdField), std::string(9, ' '));
    EXPECT_EQ(FormatSensorLine({23, 59, 59}, {-10125, -500, 0}), " 23:59:59  -10.125    -0.500     0.000\r\n");
}

TEST(SensorFileAppenderTest, AppendsWholeLinesAndCreatesTheFolder) {
    const testing::ScratchDirectory scratch;
    const fs::path file = scratch / "home/111111/temp.txt";
    EXPECT_EQ(AppendLine(file, "first\r\n"), std::error_code());
    EXPECT_EQ(AppendLine(file, "second\r\n"), std::error_code());
    EXPECT_EQ(ReadFile(file), "first\r\nsecond\r\n");

    // The controller takes the file at a cycle boundary; the next line starts a new one.
    fs::remove(file);
    EXPECT_EQ(AppendLine(file, "third\r\n"), std::error_code());
    EXPECT_EQ(ReadFile(file), "third\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_write, fs::perms::none);
}

TEST(SensorFileAppenderTest, ChecksWithoutWriting) {
    const testing::ScratchDirectory scratch;
    const fs::path file = scratch / "new/temp.txt";
    EXPECT_EQ(CheckAppendable(file), std::error_code());
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_TRUE(fs::exists(file));
}

TEST(SensorFileAppenderTest, GivesTheErrorOfAFileThatCannotBeWritten) {
    const testing::ScratchDirectory scratch;
    testing::WriteFile(scratch / "plain", "a file where a folder should be");
    EXPECT_EQ(AppendLine(scratch / "plain/temp.txt", "line\r\n"), std::errc::not_a_directory);
    EXPECT_EQ(CheckAppendable(scratch / "plain/temp.txt"), std::errc::not_a_directory);
    fs::create_directories(scratch / "folder");
    EXPECT_EQ(AppendLine(scratch / "folder", "line\r\n"), std::errc::is_a_directory);
    EXPECT_EQ(CheckAppendable(scratch / "folder"), std::errc::is_a_directory);
}

}  // namespace
}  // namespace otbor::logger
