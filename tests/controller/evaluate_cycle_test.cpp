#include "controller/evaluate_cycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/support/file_contents.h"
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

    double Evaluate() { return EvaluateCycle(state_, sensorFile_); }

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
    const fs::path sensorFile_ = directory_ / "temp.txt";
    ControlState state_;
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

// Whenever a cycle cannot judge the column, the valve stays closed.
TEST_F(EvaluateCycleTest, ClosesTheValveWithoutBothChannels) {
    const SensorCase cases[] = {
        {"empty file", "", "0", "0", "12.5"},
        {"no usable line", "12:00:01 abc\r\n\r\n12345\r\n", "0", "0", "0"},
        {"no packing reading", LoggerLine("40", "5") + "\r\n", "40", "0", "55.5"},
        {"no dephlegmator reading", LoggerLine("", "60") + "\r\n", "0", "60", "55.5"},
    };
    for (const SensorCase& c : cases) EXPECT_EQ(EvaluateCase(c), 0) << c.name;
}

// When nothing could be read the valve stays closed and nothing is deleted: a file that
// cannot be read to its end is left for the next cycle, so that no reading is lost.
TEST_F(EvaluateCycleTest, NothingReadClosesTheValveAndDeletesNothing) {
    const fs::path neighbour = directory_ / "other.txt";
    std::ofstream(neighbour) << "kept";
    const struct {
        const char* name;
        bool unreadableFile;
    } cases[] = {{"missing file", false}, {"unreadable file", true}};
    for (const auto& c : cases) {
        state_ = ControlState{};
        state_.T3 = "12.5";
        if (c.unreadableFile) fs::create_directory(sensorFile_);  // opens, but every read fails
        EXPECT_EQ(Evaluate(), 0) << c.name;
        EXPECT_EQ(state_.T[1], "0") << c.name;
        EXPECT_EQ(state_.T[2], "0") << c.name;
        EXPECT_EQ(state_.T3, "12.5") << c.name;
        EXPECT_EQ(fs::exists(sensorFile_), c.unreadableFile) << c.name;
        EXPECT_TRUE(fs::exists(neighbour)) << c.name;
    }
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
