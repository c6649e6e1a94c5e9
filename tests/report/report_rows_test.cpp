#include "report/report_rows.h"

#include <gtest/gtest.h>

#include "controller/commands.h"
#include "controller/control_state.h"
#include "tests/support/fast_controller.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::ScratchDirectory;
using testing::FastController;

constexpr double kThreshold = 78;  // the fresh start's T2(1) and T2(2)

std::vector<LogEntry> Records(const std::string& log) {
    LogReader reader;
    reader.Feed(log);
    reader.Finish();
    EXPECT_EQ(reader.SkippedLines(), 0u);
    return reader.Records();
}

class ReportRowsTest : public ::testing::Test {
protected:
    void Periods(int count, double dephlegmator = 60, double packing = kThreshold) {
        for (int i = 0; i < count; ++i) column_.Period(dephlegmator, packing);
    }
    std::vector<ReportRow> Rows() {
        records_ = Records(column_.Log());
        return BuildReportRows(records_);
    }

    const ScratchDirectory dir_;
    FastController column_{dir_ / "temp.txt"};
    std::vector<LogEntry> records_;
};

TEST_F(ReportRowsTest, OpenTimePerPeriodAndRateFollowTheCycleSetting) {
    Periods(6 * 5);                     // five cycles of 5 + 1 periods at the threshold: 713 ms
    MoveSpinner(column_.State(), 0, 100);  // ten periods per cycle from now on
    Periods(11 * 4);
    const std::vector<ReportRow> rows = Rows();
    ASSERT_GE(rows.size(), 8u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(records_[i].operatingTime);
        EXPECT_EQ(rows[i].run, 1);
        ASSERT_TRUE(rows[i].openTimePerPeriod);
        EXPECT_DOUBLE_EQ(*rows[i].openTimePerPeriod, 713);
        EXPECT_EQ(rows[i].closure, Closure::None);
    }
    EXPECT_EQ(rows[1].periodsPerCycle, 5);
    EXPECT_EQ(rows.back().periodsPerCycle, 10);
    // The first full cycle at 713 ms: 6 periods of 0.69 ml or so in 15 s.
    ASSERT_TRUE(rows[2].takeOffRate);
    EXPECT_NEAR(*rows[2].takeOffRate, records_[2].cycleVolume / 15 * 3600, 1e-9);
    EXPECT_DOUBLE_EQ(records_[2].cycleVolume, 6 * 0.69);  // rounded after every period
    EXPECT_FALSE(rows[0].takeOffRate);  // the first record has no cycle before it
}

TEST_F(ReportRowsTest, ARecordAtTheCloseKeepsTheOpenTimeOfItsCycle) {
    Periods(6 * 3 + 2, 60, 78.15);  // 129.72 → 130 ms, then two periods into a cycle
    column_.Close();
    const std::vector<ReportRow> rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back().openTimePerPeriod, 130);
    EXPECT_EQ(rows.back().periodsPerCycle, 5);
    ASSERT_TRUE(rows.back().takeOffRate);  // the volume of two periods over two periods
    EXPECT_NEAR(*rows.back().takeOffRate, 130 * 0.146 / 150 / 2.5 * 3600, 5);
}

TEST_F(ReportRowsTest, ClosedForSafety) {
    Periods(6);
    Periods(6, kThreshold + 1);  // the dephlegmator above its threshold
    Periods(6, 0, 0);            // the logger wrote nothing
    Periods(6, 0, kThreshold);   // the dephlegmator's sensor missing
    Periods(6);
    const std::vector<ReportRow> rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    const Closure expected[] = {Closure::None, Closure::DephlegmatorAbove, Closure::NoSensorData,
                                Closure::NoSensorData, Closure::None};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].closure, expected[i]) << i;
        EXPECT_EQ(rows[i].openTimePerPeriod, expected[i] == Closure::None ? 713 : 0) << i;
    }
}

TEST_F(ReportRowsTest, TheOperatingTimeGoesOnPastMidnightOfItsClock) {
    column_.State().cici = "34530";  // 23:58:45 of operating time
    Periods(6 * 8);
    const std::vector<ReportRow> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_LT(records_.back().secondsOfDay, 120);  // the clock has started again
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].run, 1);
        EXPECT_NEAR(rows[i].seconds - rows[i - 1].seconds, 15, 1) << i;  // shown to the second
        EXPECT_TRUE(rows[i].takeOffRate) << i;
    }
    EXPECT_GT(rows.back().seconds, 24 * 3600);
}

TEST_F(ReportRowsTest, AResetOrAFreshStartBeginsANewRun) {
    Periods(6 * 30);  // 7.5 minutes
    ResetStatistics(column_.State());
    Periods(6 * 3);
    FastController fresh(dir_ / "temp.txt");  // started without a state file
    fresh.Close();
    fresh.Period(60, kThreshold);
    for (int i = 0; i < 12; ++i) fresh.Period(60, kThreshold);
    records_ = Records(column_.Log() + fresh.Log());
    const std::vector<ReportRow> rows = BuildReportRows(records_);

    std::vector<int> runs;
    for (const ReportRow& row : rows) runs.push_back(row.run);
    std::vector<int> expected(30, 1);
    expected.insert(expected.end(), 3, 2);
    expected.insert(expected.end(), 3, 3);  // "0", then two boundaries
    EXPECT_EQ(runs, expected);
    EXPECT_LT(rows[30].seconds, 60);  // the new run starts near zero
    EXPECT_FALSE(rows[30].takeOffRate);
    EXPECT_DOUBLE_EQ(rows[33].seconds, 0);
}

}  // namespace
}  // namespace otbor
