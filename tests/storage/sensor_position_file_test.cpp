#include "storage/sensor_position_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>

#include "controller/period_tick.h"
#include "controller/text_forms.h"
#include "tests/support/fake_devices.h"
#include "tests/support/file_contents.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDirectory;
using testing::WriteFile;

KeptSensorFile Kept(std::optional<BirthTime> birth, KeptSensorFile::Ending ending,
                    std::string firstBytes) {
    return KeptSensorFile{{2049, 1234567, birth}, std::move(firstBytes), 4100, ending};
}

TEST(SensorPositionFileTest, GivesBackWhatWasKept) {
    const std::string kLoggerStart = " 12:00:02   76.500    78.125          \r\n 12:00:04   7";
    const KeptSensorFile cases[] = {
        Kept(BirthTime{1700000000, 123456789}, KeptSensorFile::Ending::kLineEnd, kLoggerStart),
        Kept(std::nullopt, KeptSensorFile::Ending::kCr, std::string("\0\n\r\xff x", 6)),
        Kept(BirthTime{-5, 0}, KeptSensorFile::Ending::kInsideLine, ""),
    };
    for (const KeptSensorFile& kept : cases) {
        const ScratchDirectory directory;
        SensorPositionFile file(directory.Path(), "/home/oper/111111/temp.txt");
        ASSERT_EQ(file.Save(kept), 0);
        EXPECT_EQ(SensorPositionFile(directory.Path(), "/home/oper/111111/temp.txt").Load(), kept)
            << ReadFile(directory / kSensorPositionFileName);
    }
}

// Whatever cannot be trusted is no position: the sensor file is then read whole.
TEST(SensorPositionFileTest, KeepsNothingItCannotTrust) {
    const ScratchDirectory directory;
    const fs::path sensorFile = "/home/oper/111111/temp.txt";
    SensorPositionFile file(directory.Path(), sensorFile);
    EXPECT_EQ(file.Load(), std::nullopt) << "none kept yet";

    const KeptSensorFile kept =
        Kept(BirthTime{1700000000, 5}, KeptSensorFile::Ending::kLineEnd, "12:00:02");
    ASSERT_EQ(file.Save(kept), 0);
    EXPECT_EQ(SensorPositionFile(directory.Path(), "/tmp/temp.txt").Load(), std::nullopt)
        << "kept for another sensor file";

    const std::string whole = ReadFile(directory / kSensorPositionFileName);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        WriteFile(directory / kSensorPositionFileName, whole.substr(0, length));
        EXPECT_EQ(file.Load(), std::nullopt) << "cut at " << length;
    }
    const std::string replacements[][2] = {
        {"device 2049", "device -1"},
        {"inode 1234567", "inode 12x"},
        {"birth 1700000000 5", "birth soon"},
        {"read-up-to 4100", "read-up-to -4100"},
        {"ending line-end", "ending lf"},
        {"first-bytes 31323a30303a3032", "first-bytes 3"},
        {"first-bytes 31323a30303a3032", "first-bytes " + std::string(130, '3')},
    };
    for (const auto& [from, to] : replacements) {
        std::string damaged = whole;
        ASSERT_NE(damaged.find(from), std::string::npos) << from;
        damaged.replace(damaged.find(from), from.size(), to);
        WriteFile(directory / kSensorPositionFileName, damaged);
        EXPECT_EQ(file.Load(), std::nullopt) << to;
    }
    WriteFile(directory / kSensorPositionFileName, whole);
    EXPECT_EQ(file.Load(), kept) << "the whole file again";

    EXPECT_EQ(file.Save(std::nullopt), 0);
    EXPECT_FALSE(fs::exists(directory / kSensorPositionFileName));
    EXPECT_EQ(file.Save(std::nullopt), 0) << "nothing to forget";
}

// The program restarted next to a sensor file it may not delete: the lines it counted
// before do not count again, only those appended since. A file it may delete is read
// whole at the first boundary, as ever.
class SensorPositionRestartTest : public ::testing::Test {
protected:
    SensorPositionRestartTest() {
        testing::OpenToOthers(scratch_.Path().c_str());
        fs::create_directory(dataDirectory_);
        fs::permissions(dataDirectory_, fs::perms::all);
        fs::create_directory(loggerFolder_);
        WriteFile(sensorFile_, "");
    }

    void Append(const std::string& text) {
        std::ofstream(sensorFile_, std::ios::binary | std::ios::app) << text;
    }

    void LetTheProgramDelete(bool may) {
        fs::permissions(loggerFolder_, may ? fs::perms::all
                                           : fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec);
    }

    // One run of the program, as an ordinary user.
    class Run {
    public:
        explicit Run(SensorPositionRestartTest& test)
            : position_(test.dataDirectory_, test.sensorFile_),
              ticker_(state_, {test.pulses_, test.sound_, [] {}, test.sensorFile_, "18.WAV",
                               &position_}) {}

        SensorReport Boundary() {
            const testing::OrdinaryUser user;
            state_.ciklov = state_.T2[0];
            ticker_.PeriodTick();
            EXPECT_TRUE(ticker_.LastSensorReport().has_value());
            return ticker_.LastSensorReport().value_or(SensorReport{});
        }

    private:
        ControlState state_;
        SensorPositionFile position_;
        PeriodTicker ticker_;
    };

    // A run of the program up to its first cycle boundary: the lines that boundary read.
    long long LinesAtTheFirstBoundary() { return Run(*this).Boundary().lines; }

    static std::string Line(int second) {
        char line[64];
        std::snprintf(line, sizeof line, "12:00:%02d     70.000    78.000    20.500\r\n", second);
        return line;
    }

    const ScratchDirectory scratch_;
    const fs::path dataDirectory_ = scratch_ / "data";
    const fs::path loggerFolder_ = scratch_ / "logger";
    const fs::path sensorFile_ = loggerFolder_ / "temp.txt";
    testing::RecordingPulses pulses_;
    testing::RecordingSound sound_;
};

TEST_F(SensorPositionRestartTest, LinesReadBeforeARestartDoNotCountAgain) {
    LetTheProgramDelete(false);
    Append(Line(1) + Line(3));
    EXPECT_EQ(LinesAtTheFirstBoundary(), 2);
    EXPECT_TRUE(fs::exists(dataDirectory_ / kSensorPositionFileName));
    EXPECT_EQ(LinesAtTheFirstBoundary(), 0) << "restarted, nothing appended";
    Append(Line(5));
    EXPECT_EQ(LinesAtTheFirstBoundary(), 1) << "restarted after one more line";

    // Deletable now: read on from where the last run stopped, deleted, and forgotten.
    LetTheProgramDelete(true);
    Append(Line(7) + Line(9));
    EXPECT_EQ(LinesAtTheFirstBoundary(), 2);
    EXPECT_FALSE(fs::exists(sensorFile_));
    EXPECT_FALSE(fs::exists(dataDirectory_ / kSensorPositionFileName));
    Append(Line(11) + Line(13) + Line(15));
    EXPECT_EQ(LinesAtTheFirstBoundary(), 3) << "a file that can be deleted is read whole";
}

TEST_F(SensorPositionRestartTest, AnotherFileInTheKeptOnesPlaceIsReadWholeAfterARestart) {
    LetTheProgramDelete(false);
    Append(Line(1) + Line(3));
    EXPECT_EQ(LinesAtTheFirstBoundary(), 2);

    WriteFile(scratch_ / "fresh.txt", Line(21) + Line(23) + Line(25));
    fs::rename(scratch_ / "fresh.txt", sensorFile_);
    EXPECT_EQ(LinesAtTheFirstBoundary(), 3);
}

// A position that could not be saved is told, and saved at the next boundary even when
// the file has not grown.
TEST_F(SensorPositionRestartTest, APositionNotSavedIsToldAndSavedLater) {
    LetTheProgramDelete(false);
    Append(Line(1));
    Run run(*this);
    fs::permissions(dataDirectory_, fs::perms::owner_all);
    EXPECT_EQ(run.Boundary().positionError, EACCES);
    fs::permissions(dataDirectory_, fs::perms::all);
    EXPECT_EQ(run.Boundary().positionError, 0);
    EXPECT_EQ(LinesAtTheFirstBoundary(), 0) << "restarted, nothing appended";
}

}  // namespace
}  // namespace otbor
