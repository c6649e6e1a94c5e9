// The run's summary says when the setup's cooling water fails: before, as the rule the
// setup gives; after, at the moment it did.

#include "column/run_summary.h"

#include <gtest/gtest.h>

#include <optional>

namespace otbor::column {
namespace {

using std::chrono::minutes;

TEST(RunSummaryTest, SaysWhenTheCoolingWaterFails) {
    struct Case {
        const char* name;
        std::optional<CoolingFailure> failure;
        ModelTime runFor;
        const char* line;  // none: no line about the water
    };
    const Case cases[] = {
        {"no failure", std::nullopt, minutes(40), nullptr},
        {"at a time, to come", CoolingFailure{minutes(30), minutes(3)}, minutes(20),
         "Вода охлаждения: пропадёт в 00:30:00 на 3 мин\n"},
        {"at a time, come", CoolingFailure{minutes(30), minutes(3)}, minutes(40),
         "Вода охлаждения: пропала в 00:30:00 на 3 мин\n"},
        {"after the take-off, none yet", CoolingFailure{minutes(5), minutes(3), true}, minutes(40),
         "Вода охлаждения: пропадёт на 3 мин через 5 мин после того, как дистиллят потечёт в банку "
         "(банка голов не в счёт)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSetup setup;
        setup.coolingFailure = c.failure;
        ColumnModel model(setup, 1);
        model.AdvanceTo(c.runFor);  // at total reflux: nothing taken off
        const std::string summary = RunSummary(model);
        if (c.line) {
            EXPECT_NE(summary.find(std::string("\n") + c.line), std::string::npos) << summary;
        } else {
            EXPECT_EQ(summary.find("Вода охлаждения"), std::string::npos) << summary;
        }
    }
}

}  // namespace
}  // namespace otbor::column
