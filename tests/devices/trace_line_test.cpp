/*
 * Runs ParseTraceLine over one table of texts. A row holds a line together with the seconds and
 * value it must give, or no seconds when the line must be refused. Both outcomes go through the
 * same loop, so a further form of line needs only another row.
 */
#include "devices/trace_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace otbor {
namespace {

// What TraceOutput writes reads back; anything else, however a number reader would
// take it, is no trace line: otbor-sim would count a wrong pulse from it.
TEST(TraceLineTest, ReadsOnlyTheShapeTheTraceIsWrittenIn) {
    const struct {
        const char* line;
        // Decides how the row is checked: with no seconds the loop stops after seeing the refusal,
        // and the 0 given as value is a filler that is not compared.
        std::optional<double> seconds;  // nothing: refused
        int value;
    } cases[] = {
        {"15.000213 1", 15.000213, 1},
        {"0.000000 0", 0, 0},
        {"-0.000150 0", -0.000150, 0},
        {"999999999.999999 255", 999999999.999999, 255},
        {"nan 1", std::nullopt, 0},
        {"inf 1", std::nullopt, 0},
        {"-inf 0", std::nullopt, 0},
        {"1e300 1", std::nullopt, 0},
        {"1e5 1", std::nullopt, 0},
        {"1.5e5 1", std::nullopt, 0},
        {".5 1", std::nullopt, 0},
        {"5. 1", std::nullopt, 0},
        {"5 1", std::nullopt, 0},
        {"15.00021 1", std::nullopt, 0},
        {"15.0002130 1", std::nullopt, 0},
        {"+15.000213 1", std::nullopt, 0},
        {"1000000000.000000 1", std::nullopt, 0},
        {"15.000213 256", std::nullopt, 0},
        {"15.000213 -1", std::nullopt, 0},
        {"15.000213 1.0", std::nullopt, 0},
        {"15.000213  1", std::nullopt, 0},
        {"15.000213 1 ", std::nullopt, 0},
        {"15.000213 ", std::nullopt, 0},
        {" 15.000213 1", std::nullopt, 0},
        {"15,000213 1", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const std::optional<TraceLine> read = ParseTraceLine(c.line);
        // Has to be an ASSERT: it ends the test when a line is read that should have been refused,
        // before *c.seconds below is taken from an empty optional.
        ASSERT_EQ(read.has_value(), c.seconds.has_value()) << "\"" << c.line << "\"";
        if (!read) continue;
        EXPECT_DOUBLE_EQ(read->seconds, *c.seconds) << c.line;
        EXPECT_EQ(read->value, c.value) << c.line;
    }
}

}  // namespace
}  // namespace otbor
