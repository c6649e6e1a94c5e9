#include "sim/truth_csv.h"

#include <gtest/gtest.h>

#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::sim {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// Each period's row says what that period collected; together the rows add up to the
// whole collected, and a period that collected nothing has no strength or congeners.
// Each row names the jar under the valve with what it holds.
TEST(TruthCsvTest, EachRowHoldsWhatItsPeriodCollected) {
    const testing::ScratchDirectory dir;
    column::ColumnModel model(column::ColumnSetup{}, 1);
    {
        TruthCsv csv(dir / "truth.csv", model.Setup().Stages(), model.Setup().purity);
        for (int period = 0; period < 24 * 60 * 2; ++period) {  // two hours
            const column::ModelTime start = milliseconds(2500) * period;
            model.AdvanceTo(start);
            if (period == 24 * 60) model.StartJar("тело");
            if (period % 3 == 0) {  // one period in three with a pulse
                model.SetValve(true, start);
                model.AdvanceTo(start + milliseconds(600));
                model.SetValve(false, model.Now());
            }
            model.AdvanceTo(start + milliseconds(2500));
            csv.Row(model.Truth());
        }
    }
    const auto rows = testing::CsvFields(testing::ReadFile(dir / "truth.csv"));
    ASSERT_EQ(rows.size(), 1u + 24 * 60 * 2);
    constexpr std::size_t ml = 2, strength = 3, firstCongener = 4, phase = 1;
    double sum = 0;
    int empty = 0, clean = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto& row = rows[i];
        ASSERT_EQ(row.size(), rows.front().size()) << i;
        sum += std::stod(row[ml]);
        if (std::stod(row[ml]) == 0) {
            ++empty;
            std::string blanks = row[strength];
            for (std::size_t c = 0; c < column::kCongenerCount; ++c) blanks += row[firstCongener + c];
            EXPECT_EQ(blanks, "") << i;
        } else if (row[phase] == "тело" && std::stod(row[strength]) >= 96) {
            ++clean;
        }
    }
    EXPECT_NEAR(sum, model.Truth().collected.Total().Millilitres(), 0.001 * static_cast<double>(rows.size()));
    EXPECT_GT(empty, 1000);
    EXPECT_GT(clean, 100);
    EXPECT_EQ(rows.front().back(), "ступень_12_C");
    constexpr std::size_t jar = firstCongener + column::kCongenerCount, jarMl = jar + 1;
    EXPECT_EQ(rows.front()[jar], "банка");
    EXPECT_EQ(rows[24 * 60][jar], column::kOnlyJarName);
    EXPECT_NEAR(std::stod(rows[24 * 60][jarMl]), model.Truth().jars.front().blend.Millilitres(), 0.01);
    EXPECT_EQ(rows.back()[jar], "тело");
    EXPECT_NEAR(std::stod(rows.back()[jarMl]), model.Truth().jars.back().blend.Millilitres(), 0.01);
}

}  // namespace
}  // namespace otbor::sim
