/*
 * Checks how operating times are read and written, and which report rows a time range selects.
 */
#include "report/time_range.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

// Hours may stand alone or with minutes, and may pass 24; malformed text gives no value.
TEST(TimeRangeTest, OperatingTimes) {
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"00:00:00", 0},      {"01:02:03", 3723},  {"30:00:00", 30 * 3600},  // past a day
        {"7:30", 7.5 * 3600}, {"2", 7200},         {"", std::nullopt},
        {"1:60:00", std::nullopt}, {"1:5:00", std::nullopt}, {"-1:00:00", std::nullopt},
        {"1:00:00:00", std::nullopt}, {"утро", std::nullopt}, {"1:00:0x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadOperatingTime(c.text), c.seconds) << c.text;
}

TEST(TimeRangeTest, TimeTextsGoOnPastADay) {
    EXPECT_EQ(OperatingTimeText(0), "00:00:00");
    EXPECT_EQ(OperatingTimeText(3723), "01:02:03");
    // Rounding carries over: 90059.6 s becomes 90060 s, a full minute.
    EXPECT_EQ(OperatingTimeText(25 * 3600 + 59.6), "25:01:00");
}

TEST(TimeRangeTest, TheChartTakesTheLatestRunInsideTheRange) {
    std::vector<ReportRow> rows;
    for (const auto& [run, seconds] : {std::pair{1, 100.0}, {1, 5000.0}, {2, 100.0}, {2, 200.0}}) {
        ReportRow& row = rows.emplace_back();
        row.run = run;
        row.seconds = seconds;
    }
    EXPECT_EQ(LatestRunInRange(rows, {}).size(), 2u);
    EXPECT_EQ(LatestRunInRange(rows, {}).front().run, 2);
    // Run 2 ends at 200 s, outside this range, so run 1's row at 5000 s is the latest left.
    const std::vector<ReportRow> late = LatestRunInRange(rows, {1000, 6000});
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].run, 1);
    // RowsInRange keeps both runs: 5000 s of run 1 and 200 s of run 2.
    EXPECT_EQ(RowsInRange(rows, {150, 6000}).size(), 2u);
    EXPECT_TRUE(LatestRunInRange(rows, {9000, 9999}).empty());
}

}  // namespace
}  // namespace otbor
