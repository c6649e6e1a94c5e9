#include "controller/dephlegmator_reading_judge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/text_forms.h"

namespace otbor {
namespace {

using Clock = DephlegmatorReadingJudge::Clock;
using std::chrono::seconds;

// The logger's fields every 2 s against the threshold 78, and what the judge says of each:
// '.' nothing, '2' over the threshold two readings in a row, 'r' a fast rise near it.
std::string Verdicts(const std::vector<std::string>& fields, RiseLimit limit = {}) {
    DephlegmatorReadingJudge judge(limit);
    std::string said;
    Clock::time_point at{};
    for (const std::string& field : fields) {
        const auto found = judge.Judge(field, at, "78");
        said += !found ? '.' : found->finding.find("подряд") != std::string::npos ? '2' : 'r';
        at += seconds(2);
    }
    return said;
}

// From `first`, `perReading` °C more every 2 s.
std::vector<std::string> Ramp(double first, double perReading, int count) {
    std::vector<std::string> fields;
    for (int i = 0; i < count; ++i) fields.push_back(RoundedText(first + perReading * i, 3));
    return fields;
}

std::vector<std::string> Repeated(const std::string& field, int count) {
    return std::vector<std::string>(static_cast<std::size_t>(count), field);
}

TEST(DephlegmatorReadingJudgeTest, EachReadingIsJudgedAsItComes) {
    const struct {
        const char* name;
        std::vector<std::string> fields;
        std::string said;
    } cases[] = {
        {"two over in a row", {"77.000", "78.500", "78.600"}, "..2"},
        {"the third over in a row still is", {"78.5", "78.5", "78.5"}, ".22"},
        {"exactly at the threshold is not over", {"78.000", "78.000", "78.001"}, "..."},
        {"a reading below between them breaks the row", {"78.500", "77.900", "78.500"}, "..."},
        // 3 °C a minute; the rise is judged once the readings cover 15 s (the 9th).
        {"a fast rise near the threshold", Ramp(70, 0.1, 10), "........rr"},
        {"a fast rise far below it", Ramp(40, 0.1, 12), "............"},
        // 15 °C a minute, judged from the 9th reading on, within 10 °C from the 14th.
        {"a fast rise entering the distance", Ramp(62, 0.5, 16), ".............rrr"},
        // 1 °C a minute: over the threshold only at the last reading.
        {"a slow rise that reaches the threshold at the end", Ramp(77.0, 1.0 / 30, 32),
         std::string(32, '.')},
        {"the sensor's 1/16 °C steps are no rise",
         {"72.000", "72.062", "72.000", "72.062", "72.125", "72.062", "72.000", "72.062", "72.125",
          "72.062"},
         ".........."},
        {"a fall is no rise", Ramp(77, -0.1, 12), "............"},
        {"decimal commas are not judged", {"78,500", "78,500", "78,600"}, "..."},
        {"nor do they break a row", {"78.500", "78,600", "78.700"}, "..2"},
        {"85.000 at the start is the power-on value", Repeated("85.000", 3), "..."},
        {"85.000 after a reading far from it too", {"70.000", "85.000", "85.000"}, "..."},
        {"85.000 after a reading near it is a reading", {"84.000", "85.000"}, ".2"},
        {"85.000 after a line without a reading is suspect again", {"84.000", "", "85.000"}, "..."},
        {"readings a DS18B20 cannot give", {"126.000", "130.000", "125.001"}, "..."},
        {"125 is one it can", {"125.000", "125.000"}, ".2"},
        {"at or below 10 °C is no reading", {"5.000", "10.000", "-3.000"}, "..."},
        {"text is no reading", {"abc", "  ", "x78.5"}, "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Verdicts(c.fields), c.said) << c.name;
    }
}

TEST(DephlegmatorReadingJudgeTest, TheRateAndTheDistanceAreSettings) {
    EXPECT_EQ(Verdicts(Ramp(70, 0.1, 10), {5.0, 10}), "..........") << "3 °C a minute under 5";
    EXPECT_EQ(Verdicts(Ramp(60, 0.1, 10), {1.5, 20}), "........rr") << "18 °C below, within 20";
}

// Readings come in bursts at each look, with its time: what counts is the times they
// were seen at, over the last 30 s.
TEST(DephlegmatorReadingJudgeTest, TheRiseIsOverTheLast30SecondsOfReadings) {
    DephlegmatorReadingJudge judge;
    Clock::time_point at{};
    // Half a minute flat, then 2 °C in 10 s: the slope over the window passes 1.5 °C a
    // minute only once the climb makes up enough of it.
    for (int i = 0; i < 15; ++i, at += seconds(2)) EXPECT_FALSE(judge.Judge("70.000", at, "78"));
    std::optional<DephlegmatorReading> found;
    int readings = 0;
    for (double celsius = 70.4; !found && readings < 15; celsius += 0.4, at += seconds(2), ++readings) {
        found = judge.Judge(RoundedText(celsius, 3), at, "78");
    }
    ASSERT_TRUE(found);
    EXPECT_GE(readings, 3) << "one step up is no rise";
    EXPECT_LE(readings, 8);
    EXPECT_FALSE(found->aboveThreshold);
    EXPECT_EQ(found->threshold, "78");
    EXPECT_NE(found->finding.find("температура дефлегматора растёт на "), std::string::npos) << found->finding;
    EXPECT_NE(found->finding.find(" °C в минуту (предел 1.5 °C в минуту) и уже " + found->average +
                                  " °C при пороге 78 °C"),
              std::string::npos)
        << found->finding;
}

TEST(DephlegmatorReadingJudgeTest, TwoOverSaysTheReadingAndTheThreshold) {
    DephlegmatorReadingJudge judge;
    EXPECT_FALSE(judge.Judge("    79.125", Clock::time_point{}, "78"));
    const auto found = judge.Judge("    79.250", Clock::time_point{} + seconds(2), "78");
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->aboveThreshold);
    EXPECT_EQ(found->average, "79.25");
    EXPECT_EQ(found->finding, "температура дефлегматора 79.25 °C выше порога 78 °C два показания подряд");
}

}  // namespace
}  // namespace otbor
