#include "controller/evaluate_cycle.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "controller/sensor_file_follower.h"
#include "tests/support/file_contents.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

// A logger line in the fixed columns: a time stamp in 1..9, then the three readings,
// each left-aligned in its nine columns with one separator column between them.
std::string LoggerLine(std::string_view dephlegmator, std::string_view packing,
                       std::string_view third = "55.5") {
    auto column = [](std::string_view field) {
        std::string text(field);
        text.resize(9, ' ');
        return text;
    };
    return "12:00:01 " + column(dephlegmator) + " " + column(packing) + " " + std::string(third);
}

// A sensor file and what the cycle shows after reading it.
struct SensorCase {
    const char* name;
    std::string contents;
    const char* dephlegmator;
    const char* packing;
    const char* third;
};

class EvaluateCycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        state_.T3 = "12.5";  // a reading from an earlier cycle
    }

    void WriteSensorFile(std::string_view contents) { testing::WriteFile(sensorFile_, contents); }

    double Evaluate(double packingThresholdShift = 0) {
        const CycleEvaluation cycle =
            EvaluateCycle(state_, sensorFile_, kept_, identify_, packingThresholdShift);
        report_ = cycle.sensors;
        return cycle.openTime;
    }

    // Evaluates the case's file, checks the read-outs and that the file was consumed,
    // and gives the open time.
    double EvaluateCase(const SensorCase& c) {
        WriteSensorFile(c.contents);
        const double open = Evaluate();
        EXPECT_EQ(state_.T[1], c.dephlegmator) << c.name;
        EXPECT_EQ(state_.T[2], c.packing) << c.name;
        EXPECT_EQ(state_.T3, c.third) << c.name;
        EXPECT_FALSE(fs::exists(sensorFile_)) << c.name << ": the file is consumed";
        return open;
    }

    const testing::ScratchDirectory directory_;
    fs::path sensorFile_ = directory_ / "temp.txt";
    ControlState state_;
    std::optional<KeptSensorFile> kept_;
    IdentifyFile identify_ = IdentifyOpenFile;
    SensorReport report_;
};

TEST(OpenTimeTest, FollowsTheLaw) {
    const struct {
        const char* name;
        const char* dephlegmator;
        const char* packing;
        const char* tolerance;
        double open;
    } cases[] = {
        {"half the tolerance above", "50", "78.15", "0.3", 129.72},
        {"at the threshold", "50", "78", "0.3", 713.47},
        {"below the threshold", "50", "77.9", "0.3", 750},
        {"above the tolerance", "50", "78.4", "0.3", 0},
        {"exactly the tolerance above", "50", "78.3", "0.3", 71.347},
        {"dephlegmator too warm, packing cold", "78.1", "77", "0.3", 0},
        {"dephlegmator at its threshold", "78", "78", "0.3", 713.47},
        // A tolerance text that is not a number counts as no tolerance at all.
        {"damaged tolerance, packing cold", "50", "77", "abc", 750},
        {"damaged tolerance, at the threshold", "50", "78", "abc", 0},
        {"damaged tolerance, packing warm", "50", "78.1", "abc", 0},
        {"zero tolerance, at the threshold", "50", "78", "0", 0},
        // (-1 / 9) * 22.5 + 2.5 is exactly 0 in doubles: the override still opens.
        {"zero divisor", "50", "77", "9", 750},
    };
    for (const auto& c : cases) {
        ControlState state;
        state.T[1] = c.dephlegmator;
        state.T[2] = c.packing;
        state.T2[3] = c.tolerance;
        const double open = OpenTime(state);
        EXPECT_TRUE(std::isfinite(open)) << c.name;
        EXPECT_NEAR(open, c.open, 0.005) << c.name;
    }
}

// A falling barometer lowers the boiling point: the same packing of 78.0 then lies above
// the corrected threshold, and a rising one below it.
TEST(OpenTimeTest, ComparesWithTheCorrectedThreshold) {
    ControlState state;
    state.T[1] = "50";
    state.T[2] = "78";
    EXPECT_NEAR(OpenTime(state, 0), 713.47, 0.005);
    EXPECT_NEAR(OpenTime(state, -0.15), 129.72, 0.005);
    EXPECT_NEAR(OpenTime(state, 0.01), 750, 0.005);
    EXPECT_EQ(OpenTime(state, -0.31), 0);
}

TEST_F(EvaluateCycleTest, AveragesTheValidReadings) {
    const SensorCase cases[] = {
        {"exactly 10 is not a reading, 10.001 is",
         LoggerLine("10", "60") + "\r\n" + LoggerLine("10.001", "60") + "\r\n", "10.001", "60",
         "55.5"},
        {"0 and negative readings are left out",
         LoggerLine("0", "60") + "\r\n" + LoggerLine("-70", "60") + "\r\n" + LoggerLine("40", "60"),
         "40", "60", "55.5"},
        {"averages to three decimals",
         LoggerLine("78.1", "60") + "\r\n" + LoggerLine("78.2", "60") + "\r\n" +
             LoggerLine("78.4", "60") + "\r\n",
         "78.233", "60", "55.5"},
        {"halves round to even", LoggerLine("70.0015", "70.0025") + "\r\n", "70.002", "70.002",
         "55.5"},
        {"blanks inside fields", LoggerLine(" 7 8.5", "7\t8.25 ", "5 5") + "\r\n", "78.5", "78.25",
         "55"},
        {"short lines add nothing and clear T3", LoggerLine("40", "60") + "\r\n" + "123456789\r\n",
         "40", "60", "0"},
        {"last line without a third field",
         LoggerLine("40", "60", "33.3") + "\r\n" + LoggerLine("40", "60", ""), "40", "60", "0"},
        {"fields cut short by the line end", "12:00:01  45\r\n12:00:01  35       60", "40", "60",
         "0"},
        {"letters read as 0",
         LoggerLine("40", "60") + "\r\n" + LoggerLine("abc", "x78", "t") + "\r\n", "40", "60", "0"},
        {"third field is not rounded", LoggerLine("40", "60", "55.123456") + "\r\n", "40", "60",
         "55.123456"},
        {"only positions 30..38 make the third field",
         LoggerLine("40", "60", "55.55555561") + "\r\n", "40", "60", "55.555555"},
    };
    for (const SensorCase& c : cases) EvaluateCase(c);
}

TEST_F(EvaluateCycleTest, EndsLinesAtCrLfCrOrLf) {
    const std::string a = LoggerLine("40", "60", "1");
    const std::string b = LoggerLine("50", "70", "2");
    const std::string c = LoggerLine("60", "80", "3");
    const SensorCase cases[] = {
        {"CR LF", a + "\r\n" + b + "\r\n" + c + "\r\n", "50", "70", "3"},
        {"CR only", a + "\r" + b + "\r" + c + "\r", "50", "70", "3"},
        {"LF only", a + "\n" + b + "\n" + c + "\n", "50", "70", "3"},
        {"mixed", a + "\r\n" + b + "\n" + c + "\r", "50", "70", "3"},
        {"last line without a line end", a + "\r\n" + b + "\r\n" + c, "50", "70", "3"},
        {"an empty last line", a + "\r\n" + b + "\r\n" + c + "\r\n\r\n", "50", "70", "0"},
    };
    for (const SensorCase& k : cases) EXPECT_NEAR(EvaluateCase(k), 750, 1e-9) << k.name;
}

TEST_F(EvaluateCycleTest, GivesTheLawsOpenTimeForTheAverages) {
    WriteSensorFile(LoggerLine("50", "78.1") + "\r\n" + LoggerLine("50", "78.2") + "\r\n");
    EXPECT_NEAR(Evaluate(), 129.72, 0.005);
    EXPECT_EQ(state_.T[2], "78.15");
}

// Whenever a cycle cannot judge the column, the valve stays closed, and the report says
// which channel had no valid reading.
TEST_F(EvaluateCycleTest, ClosesTheValveWithoutBothChannels) {
    const struct {
        SensorCase file;
        long long lines;
        long long dephlegmatorReadings;
        long long packingReadings;
    } cases[] = {
        {{"empty file", "", "0", "0", "12.5"}, 0, 0, 0},
        {{"no usable line", "12:00:01 abc\r\n\r\n12345\r\n", "0", "0", "0"}, 3, 0, 0},
        {{"no packing reading", LoggerLine("40", "5") + "\r\n", "40", "0", "55.5"}, 1, 1, 0},
        {{"no dephlegmator reading", LoggerLine("", "60") + "\r\n" + LoggerLine("10", "61"), "0",
          "60.5", "55.5"},
         2, 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EvaluateCase(c.file), 0) << c.file.name;
        EXPECT_EQ(report_.file, SensorReport::File::kRead) << c.file.name;
        EXPECT_EQ(report_.lines, c.lines) << c.file.name;
        EXPECT_EQ(report_.dephlegmatorReadings, c.dephlegmatorReadings) << c.file.name;
        EXPECT_EQ(report_.packingReadings, c.packingReadings) << c.file.name;
        EXPECT_EQ(report_.keptError, 0) << c.file.name;
    }
}

// A Russian locale's logger writes 78,450: read leniently that would be 78, below the
// threshold, and open the valve fully. Such a field counts as no reading.
TEST_F(EvaluateCycleTest, AFieldWithADecimalCommaIsNoReading) {
    using Channel = SensorReport::CommaField::Channel;
    const struct {
        SensorCase file;
        double openTime;
        std::optional<Channel> channel;  // of the first comma field
        const char* meant;
    } cases[] = {
        {{"a comma in every packing field: no packing data",
          LoggerLine("70", "78,450") + "\r\n" + LoggerLine("70", " 78,5") + "\r\n", "70", "0",
          "55.5"},
         0, Channel::kPacking, "78.450"},
        {{"a comma in one line: the others count",
          LoggerLine("70,1", "78.1") + "\r\n" + LoggerLine("70", "78,2") + "\r\n" +
              LoggerLine("70", "78.2") + "\r\n",
          "70", "78.15", "55.5"},
         129.72, Channel::kDephlegmator, "70.1"},
        {{"commas that are no decimal number read as before",
          LoggerLine("70", "78.15,") + "\r\n" + LoggerLine("70", ",78.15") + "\r\n" +
              LoggerLine("1, ,3", "78.15") + "\r\n",
          "70", "78.15", "55.5"},
         129.72, std::nullopt, ""},
        {{"a sign, a tab or a unit around the comma: no packing data",
          LoggerLine("70", "+77,90") + "\r\n" + LoggerLine("70", "\t77,90") + "\r\n" +
              LoggerLine("70", "77,90C") + "\r\n" + LoggerLine("70", "77,90°") + "\r\n" +
              LoggerLine("70", "7 7,90") + "\r\n" + LoggerLine("70", "77,9,0") + "\r\n",
          "70", "0", "55.5"},
         0, Channel::kPacking, "+77.90"},
        {{"two commas in the dephlegmator's field",
          LoggerLine("1,2,3", "78.15") + "\r\n" + LoggerLine("70", "78.15") + "\r\n", "70",
          "78.15", "55.5"},
         129.72, Channel::kDephlegmator, "1.2"},
        {{"a comma in the last third field: written as a field without a number",
          LoggerLine("70", "78.15", "21.0") + "\r\n" + LoggerLine("70", "78.15", "21,5") + "\r\n",
          "70", "78.15", "0"},
         129.72, Channel::kThird, "21.5"},
        {{"a comma in an earlier third field: told, the last one shown",
          LoggerLine("70", "78.15", "21,5") + "\r\n" + LoggerLine("70", "78.15", "22.0") + "\r\n",
          "70", "78.15", "22"},
         129.72, Channel::kThird, "21.5"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(EvaluateCase(c.file), c.openTime, 0.005) << c.file.name;
        ASSERT_EQ(report_.firstCommaField.has_value(), c.channel.has_value()) << c.file.name;
        if (!c.channel) continue;
        EXPECT_EQ(report_.firstCommaField->channel, *c.channel) << c.file.name;
        EXPECT_EQ(report_.firstCommaField->meant, c.meant) << c.file.name;
        EXPECT_EQ(report_.firstCommaField->line.substr(0, 9), "12:00:01 ") << c.file.name;
    }
}

// More than 3 °C below the threshold of 78, as the pressure corrects it, with the
// dephlegmator at or below its own.
TEST_F(EvaluateCycleTest, TellsOfAPackingFarBelowItsThreshold) {
    state_.T2[1] = "78";
    state_.T2[2] = "78";
    const struct {
        const char* dephlegmator;
        const char* packing;
        bool farBelow;
        double shift = 0;
    } cases[] = {
        {"30", "25", true}, {"30", "74.999", true}, {"30", "75", false},
        {"78", "25", true}, {"78.001", "25", false},  // the dephlegmator's stop comes first
        {"30", "74.5", false, -1},  // 2.5 °C under 77
        {"30", "75.5", true, +1},   // 3.5 °C under 79
    };
    for (const auto& c : cases) {
        WriteSensorFile(LoggerLine(c.dephlegmator, c.packing) + "\r\n");
        Evaluate(c.shift);
        EXPECT_EQ(report_.packingFarBelowThreshold, c.farBelow) << c.dephlegmator << " " << c.packing << " " << c.shift;
    }
}

// When nothing could be read the valve stays closed and nothing is deleted: a file that
// cannot be read is left for the next cycle, so that no reading is lost, and what is not
// a regular file is not even opened (a pipe without a writer would block the program).
TEST_F(EvaluateCycleTest, NothingReadClosesTheValveAndDeletesNothing) {
    using File = SensorReport::File;
    testing::OpenToOthers(directory_.Path().c_str());
    const fs::path neighbour = directory_ / "other.txt";
    std::ofstream(neighbour) << "kept";
    const struct {
        const char* name;
        std::function<fs::path()> place;  // puts something where the sensor file is read
        File file;
        int error;
        bool asOrdinaryUser = false;  // whom the permission bits bind
    } cases[] = {
        {"missing file", [&] { return directory_ / "temp.txt"; }, File::kMissing, ENOENT},
        {"missing folder", [&] { return neighbour / "temp.txt"; }, File::kMissing, ENOTDIR},
        {"a folder",
         [&] {
             fs::create_directory(directory_ / "folder");
             return directory_ / "folder";
         },
         File::kNotRegular, 0},
        {"a pipe without a writer",
         [&] {
             const fs::path pipe = directory_ / "pipe";
             ::mkfifo(pipe.c_str(), 0666);
             return pipe;
         },
         File::kNotRegular, 0},
        {"a device", [] { return fs::path("/dev/zero"); }, File::kNotRegular, 0},
        {"no permission to read",
         [&] {
             const fs::path file = directory_ / "secret.txt";
             testing::WriteFile(file, LoggerLine("40", "60") + "\r\n");
             fs::permissions(file, fs::perms::owner_write);
             return file;
         },
         File::kUnreadable, EACCES, true},
        // A regular file by its type whose first read fails.
        {"a read error", [] { return fs::path("/proc/self/mem"); }, File::kUnreadable, EIO},
    };
    for (const auto& c : cases) {
        state_ = ControlState{};
        state_.T3 = "12.5";
        sensorFile_ = c.place();
        const bool existed = fs::exists(fs::symlink_status(sensorFile_));
        {
            std::optional<testing::OrdinaryUser> user;
            if (c.asOrdinaryUser) user.emplace();
            EXPECT_EQ(Evaluate(), 0) << c.name;
        }
        EXPECT_EQ(report_.file, c.file) << c.name;
        EXPECT_EQ(report_.error, c.error) << c.name;
        EXPECT_EQ(report_.path, sensorFile_) << c.name;
        EXPECT_EQ(report_.lines, 0) << c.name;
        EXPECT_EQ(state_.T[1], "0") << c.name;
        EXPECT_EQ(state_.T[2], "0") << c.name;
        EXPECT_EQ(state_.T3, "12.5") << c.name;
        EXPECT_EQ(fs::exists(fs::symlink_status(sensorFile_)), existed) << c.name;
        EXPECT_TRUE(fs::exists(neighbour)) << c.name;
    }
}

// A sensor file in a folder the program may not write to cannot be deleted: each of its
// lines counts in the cycle that first reads it, and the next cycles read only what the
// logger appends.
class KeptSensorFileTest : public EvaluateCycleTest {
protected:
    void SetUp() override {
        testing::OpenToOthers(directory_.Path().c_str());
        fs::create_directory(loggerFolder_);
        sensorFile_ = loggerFolder_ / "temp.txt";
        Append("");
        fs::permissions(loggerFolder_, fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    }

    // The logger appends, as its own user (root here, or the owner of the folder).
    void Append(std::string_view text) {
        std::ofstream(sensorFile_, std::ios::binary | std::ios::app) << text;
    }

    // One boundary as the program runs it, an ordinary user.
    double EvaluateAsProgram() {
        const testing::OrdinaryUser user;
        return Evaluate();
    }

    void ExpectNoData(const char* when) {
        EXPECT_EQ(EvaluateAsProgram(), 0) << when;
        EXPECT_EQ(report_.lines, 0) << when;
        EXPECT_EQ(state_.T[1], "0") << when;
        EXPECT_EQ(state_.T[2], "0") << when;
    }

    const fs::path loggerFolder_ = directory_ / "logger";
};

TEST_F(KeptSensorFileTest, ReadsEachLineOnce) {
    Append(LoggerLine("40", "60", "1") + "\r\n" + LoggerLine("50", "70", "2") + "\r\n");
    EXPECT_EQ(EvaluateAsProgram(), 750);
    EXPECT_EQ(state_.T[1], "45");
    EXPECT_EQ(state_.T[2], "65");
    EXPECT_EQ(report_.lines, 2);
    EXPECT_EQ(report_.keptError, EACCES);
    ASSERT_TRUE(fs::exists(sensorFile_));

    ExpectNoData("nothing appended");
    EXPECT_EQ(state_.T3, "2") << "no line, no new third reading";
    EXPECT_EQ(report_.keptError, EACCES);
    ExpectNoData("still nothing appended");

    Append(LoggerLine("60", "77", "3") + "\r\n");
    EXPECT_EQ(EvaluateAsProgram(), 750);
    EXPECT_EQ(state_.T[1], "60");
    EXPECT_EQ(state_.T[2], "77");
    EXPECT_EQ(state_.T3, "3");
    EXPECT_EQ(report_.lines, 1);
}

// What the file holds at a start is taken as read: deleted when it can be, or else
// kept as read up to its size, in place of the last run's position.
TEST_F(KeptSensorFileTest, ReadingsFromBeforeTheStartAreNotCounted) {
    Append(LoggerLine("40", "60") + "\r\n" + LoggerLine("50", "70") + "\r\n");
    EvaluateAsProgram();
    Append(LoggerLine("60", "77") + "\r\n" + LoggerLine("60", "77"));  // while stopped

    ReadingsBeforeStart dropped;
    {
        const testing::OrdinaryUser user;
        dropped = DropReadingsBeforeStart(sensorFile_, kept_, identify_);
    }
    EXPECT_EQ(dropped.lines, 2);
    EXPECT_EQ(dropped.sensors.keptError, EACCES);
    ExpectNoData("nothing written since the start");

    Append("\r\n" + LoggerLine("50", "79") + "\r\n");  // the line cut at the start ends
    EXPECT_EQ(EvaluateAsProgram(), 0);
    EXPECT_EQ(state_.T[2], "79");
    EXPECT_EQ(report_.lines, 1);
}

TEST_F(EvaluateCycleTest, ADeletableFileIsDeletedAtTheStart) {
    WriteSensorFile(LoggerLine("40", "60") + "\r\n" + LoggerLine("50", "70") + "\r\n" + "x");
    const ReadingsBeforeStart dropped = DropReadingsBeforeStart(sensorFile_, kept_, identify_);
    EXPECT_EQ(dropped.lines, 3);
    EXPECT_FALSE(fs::exists(sensorFile_));
    EXPECT_EQ(DropReadingsBeforeStart(sensorFile_, kept_, identify_).lines, 0) << "none there";
}

TEST_F(KeptSensorFileTest, AnotherFileInItsPlaceIsReadWhole) {
    Append(LoggerLine("40", "60") + "\r\n" + LoggerLine("50", "70") + "\r\n");
    EvaluateAsProgram();
    ASSERT_EQ(report_.keptError, EACCES);

    // The logger starts a new file of the same size.
    const fs::path fresh = directory_ / "fresh.txt";
    testing::WriteFile(fresh, LoggerLine("30", "61") + "\r\n" + LoggerLine("40", "61") + "\r\n");
    fs::rename(fresh, sensorFile_);
    EvaluateAsProgram();
    EXPECT_EQ(report_.lines, 2);
    EXPECT_EQ(state_.T[1], "35");

    // The same file cut back and written anew is new from its first byte, too.
    testing::WriteFile(sensorFile_, LoggerLine("20", "62") + "\r\n");
    EvaluateAsProgram();
    EXPECT_EQ(report_.lines, 1);
    EXPECT_EQ(state_.T[1], "20");
}

// Inode reuse cannot be made on demand (and tmpfs never reuses one), so the file's
// identity is faked: every file shows the same device and inode, as a new file does
// that the logger creates after the old one was deleted, and the birth time each case
// gives. Such a file is read whole unless its birth time and first bytes are the
// kept file's too.
TEST_F(KeptSensorFileTest, ANewFileInTheKeptFilesInodeIsReadWhole) {
    const std::string a = LoggerLine("40", "60", "1") + "\r\n";
    const std::string b = LoggerLine("50", "70", "2") + "\r\n";
    const std::string c = LoggerLine("60", "80", "3") + "\r\n";
    const BirthTime bornFirst{1700000000, 5000};
    const BirthTime bornLater{1700000100, 7000};
    const struct {
        const char* name;
        std::optional<BirthTime> birthBefore, birthAfter;
        bool replaced;  // by a new file, or grown
        std::string contentsAfter;
        long long lines;  // read at the second boundary
    } cases[] = {
        {"a new file born later", bornFirst, bornLater, true, c + c + c, 3},
        {"a new file born later with the same first lines", bornFirst, bornLater, true,
         a + b + c, 3},
        {"a new file where no birth time is kept", std::nullopt, std::nullopt, true, c + c + c, 3},
        {"a birth time no longer shown", bornFirst, std::nullopt, true, a + b + c, 3},
        {"the kept file grown", bornFirst, bornFirst, false, a + b + c, 1},
        {"the kept file grown where no birth time is kept", std::nullopt, std::nullopt, false,
         a + b + c, 1},
    };
    for (const auto& k : cases) {
        std::optional<BirthTime> birth = k.birthBefore;
        identify_ = [&](int, const struct stat& status) {
            return SensorFileIdentity{status.st_dev, 4242, birth};
        };
        kept_.reset();
        fs::remove(sensorFile_);
        Append(a + b);
        EvaluateAsProgram();
        ASSERT_EQ(report_.keptError, EACCES) << k.name;

        birth = k.birthAfter;
        if (k.replaced) {
            const fs::path fresh = directory_ / "fresh.txt";
            testing::WriteFile(fresh, k.contentsAfter);
            fs::rename(fresh, sensorFile_);
        } else {
            Append(k.contentsAfter.substr(a.size() + b.size()));
        }
        EvaluateAsProgram();
        EXPECT_EQ(report_.lines, k.lines) << k.name;
    }
}

// The real identity: the birth time the file system keeps (as statx tells it to
// anyone), which a file made later has later, and which writing to the file later
// does not move.
TEST(SensorFileIdentityTest, GivesTheDeviceTheInodeAndTheBirthTime) {
    const testing::ScratchDirectory directory;
    const auto identityOf = [](const fs::path& path) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        EXPECT_EQ(::fstat(descriptor, &status), 0);
        const SensorFileIdentity identity = IdentifyOpenFile(descriptor, status);
        EXPECT_EQ(identity.device, status.st_dev);
        EXPECT_EQ(identity.inode, status.st_ino);
        ::close(descriptor);
        return identity;
    };
    const auto keptBirth = [](const fs::path& path) -> std::optional<BirthTime> {
        struct statx extended {};
        if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended) != 0 ||
            (extended.stx_mask & STATX_BTIME) == 0) {
            return std::nullopt;
        }
        return BirthTime{extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec};
    };
    testing::WriteFile(directory / "first.txt", "a");
    if (!keptBirth(directory / "first.txt")) GTEST_SKIP() << "this file system keeps no birth time";
    const SensorFileIdentity first = identityOf(directory / "first.txt");
    EXPECT_EQ(first.birth, keptBirth(directory / "first.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    testing::WriteFile(directory / "second.txt", "a");
    const SensorFileIdentity second = identityOf(directory / "second.txt");
    ASSERT_TRUE(second.birth.has_value());
    EXPECT_NE(first.birth, second.birth);
    std::ofstream(directory / "first.txt", std::ios::app) << "b";
    EXPECT_EQ(identityOf(directory / "first.txt"), first) << "the same file, the same identity";
}

// A boundary that falls while the logger writes a line counts the part it found; the rest
// of that line is not taken for a line of its own. A CR LF cut in two is one line end.
TEST_F(KeptSensorFileTest, ALineCutByTheBoundaryCountsOnce) {
    const std::string line = LoggerLine("40", "60", "1");
    Append(line.substr(0, 24));
    EvaluateAsProgram();
    EXPECT_EQ(report_.lines, 1);
    EXPECT_EQ(state_.T[1], "40");

    Append(line.substr(24) + "\r\n" + LoggerLine("50", "70", "2") + "\r");
    EvaluateAsProgram();
    EXPECT_EQ(report_.lines, 1) << "the rest of the first line is skipped";
    EXPECT_EQ(state_.T[1], "50");
    EXPECT_EQ(state_.T3, "2");

    Append("\n" + LoggerLine("60", "75", "3") + "\r\n");
    EvaluateAsProgram();
    EXPECT_EQ(report_.lines, 1) << "the LF after the CR ends no line";
    EXPECT_EQ(state_.T[1], "60");
    EXPECT_EQ(state_.T3, "3");
}

// A line ended by a lone CR at the boundary: what the logger appends after it begins a
// line of its own, from its first byte.
TEST_F(KeptSensorFileTest, ALineAfterALoneCarriageReturnLosesNothing) {
    Append(LoggerLine("40", "60", "1") + "\r");
    EvaluateAsProgram();
    ASSERT_EQ(report_.lines, 1);

    Append(LoggerLine("50", "70", "2") + "\r\n");
    EvaluateAsProgram();
    EXPECT_EQ(report_.lines, 1);
    EXPECT_EQ(state_.T[1], "50");
    EXPECT_EQ(state_.T[2], "70");
    EXPECT_EQ(state_.T3, "2");
    EXPECT_EQ(report_.dephlegmatorReadings, 1);
}

// Once the folder may be written again, the file is deleted and the next one read whole.
TEST_F(KeptSensorFileTest, IsDeletedOnceItCanBe) {
    Append(LoggerLine("40", "60") + "\r\n");
    EvaluateAsProgram();
    ASSERT_EQ(report_.keptError, EACCES);

    fs::permissions(loggerFolder_, fs::perms::all);
    Append(LoggerLine("50", "70") + "\r\n");
    EvaluateAsProgram();
    EXPECT_EQ(report_.keptError, 0);
    EXPECT_EQ(report_.lines, 1);
    EXPECT_FALSE(fs::exists(sensorFile_));
    EXPECT_FALSE(kept_.has_value());
}

// Between the boundaries the follower gives each line's dephlegmator field once, as it
// arrives, and takes nothing: the boundary still averages every line and deletes the
// file, after which the logger's next file is followed from its first line.
// The fields one look gives.
std::vector<std::string> LookAt(SensorFileFollower& follower) {
    std::vector<std::string> fields;
    follower.Look([&](std::string_view field) { fields.emplace_back(field); });
    return fields;
}

TEST_F(EvaluateCycleTest, TheFollowerSeesEachLineOnceAndTakesNothing) {
    SensorFileFollower follower(sensorFile_);
    using Fields = std::vector<std::string>;
    EXPECT_EQ(LookAt(follower), Fields{}) << "no file";
    WriteSensorFile(LoggerLine("40", "60") + "\r\n" + LoggerLine("50", "70"));
    EXPECT_EQ(LookAt(follower), (Fields{"40       ", "50       "}));
    std::ofstream(sensorFile_, std::ios::app) << "\r\n" + LoggerLine("60.5", "75") + "\r\n";
    EXPECT_EQ(LookAt(follower), Fields{"60.5     "}) << "the line it ended, and not the rest of 50";
    EXPECT_EQ(LookAt(follower), Fields{});

    Evaluate();
    EXPECT_EQ(report_.dephlegmatorReadings, 3) << "the boundary counts what the follower saw";
    EXPECT_EQ(state_.T[1], "50.167");
    ASSERT_FALSE(fs::exists(sensorFile_));
    follower.Restart();
    WriteSensorFile(LoggerLine("70", "78") + "\r\n");
    EXPECT_EQ(LookAt(follower), Fields{"70       "});
}

// Another file in the sensor file's place, even in its inode and grown past what was
// read of the old one, is followed from its first line.
TEST_F(EvaluateCycleTest, TheFollowerReadsANewFileFromItsStart) {
    const SensorFileIdentity sameInode{1, 4242, std::nullopt};
    SensorFileFollower follower(sensorFile_, [&](int, const struct stat&) { return sameInode; });
    WriteSensorFile(LoggerLine("40", "60", "1") + "\r\n");
    ASSERT_EQ(LookAt(follower).size(), 1u);
    const fs::path fresh = directory_ / "fresh.txt";
    testing::WriteFile(fresh, LoggerLine("41", "60", "2") + "\r\n" + LoggerLine("42", "60", "3") + "\r\n");
    fs::rename(fresh, sensorFile_);
    EXPECT_EQ(LookAt(follower), (std::vector<std::string>{"41       ", "42       "}));
}

// A file that cannot be deleted: the follower keeps a place of its own, so the boundary's
// kept position moves only with the boundary, and each line counts once at the boundary
// and is seen once by the follower.
TEST_F(KeptSensorFileTest, TheFollowerLeavesTheKeptPositionWhereTheBoundaryPutIt) {
    SensorFileFollower follower(sensorFile_);
    const auto look = [&] {
        const testing::OrdinaryUser user;
        return LookAt(follower);
    };
    Append(LoggerLine("40", "60") + "\r\n" + LoggerLine("50", "70") + "\r\n");
    ASSERT_EQ(look().size(), 2u);
    EvaluateAsProgram();
    ASSERT_EQ(report_.keptError, EACCES);
    const std::optional<KeptSensorFile> kept = kept_;

    Append(LoggerLine("60", "77") + "\r\n");
    EXPECT_EQ(look(), std::vector<std::string>{"60       "});
    EXPECT_EQ(kept_, kept) << "the follower moved the boundary's position";
    Append(LoggerLine("70", "77") + "\r\n");
    EXPECT_EQ(look(), std::vector<std::string>{"70       "});
    EvaluateAsProgram();
    EXPECT_EQ(report_.lines, 2) << "each appended line counts once";
    EXPECT_EQ(state_.T[1], "65");
    EXPECT_EQ(look(), std::vector<std::string>{});
}

TEST_F(EvaluateCycleTest, ReadsTheHeadsOfHugeLines) {
    const std::string tail(32 * 1024 * 1024, 'x');
    WriteSensorFile(LoggerLine("40", "60", "1") + tail + "\r\n" + LoggerLine("50", "70", "2") +
                    tail);
    EXPECT_NEAR(Evaluate(), 750, 1e-9);
    EXPECT_EQ(state_.T[1], "45");
    EXPECT_EQ(state_.T[2], "65");
    EXPECT_EQ(state_.T3, "2");
}

// Readings too absurd for a double must not wrap the average to 0 and open the valve.
TEST_F(EvaluateCycleTest, AbsurdReadingsDoNotOpenTheValve) {
    WriteSensorFile(LoggerLine("50", "1.7E308") + "\r\n" + LoggerLine("50", "1.7E308") + "\r\n");
    EXPECT_EQ(Evaluate(), 0);
    EXPECT_NE(state_.T[2], "0");
}

}  // namespace
}  // namespace otbor
