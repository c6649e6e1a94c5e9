#include "app/cooling_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace otbor {
namespace {

// One boundary as the cycle's evaluation leaves it: the dephlegmator's average text and
// how many valid readings it had.
struct Boundary {
    const char* average;
    long long readings;
};

// What the watch says after each boundary of a run: the start of its reason, or "" for
// a cooling seen to work.
TEST(CoolingWatchTest, TheCoolingIsLostAboveTheThresholdOrAfterTwoBoundariesWithoutAReading) {
    const struct {
        const char* what;
        std::vector<Boundary> boundaries;
        std::vector<std::string> said;
    } cases[] = {
        {"at the threshold is still cooled, above it is not",
         {{"78", 40}, {"78.001", 40}, {"77.9", 40}},
         {"", "перегрев дефлегматора: среднее за цикл 78.001 °C выше порога 78 °C", ""}},
        {"two boundaries without a reading in a row, and for as long as it lasts",
         {{"0", 0}, {"0", 0}, {"0", 0}, {"70", 40}},
         {"", "дефлегматор не виден", "дефлегматор не виден", ""}},
        {"a reading between resets the count",
         {{"0", 0}, {"70", 40}, {"0", 0}},
         {"", "", ""}},
    };
    for (const auto& c : cases) {
        CoolingWatch watch;
        ControlState state;
        std::vector<std::string> said;
        for (const Boundary& boundary : c.boundaries) {
            state.T[1] = boundary.average;
            SensorReport report;
            report.dephlegmatorReadings = boundary.readings;
            report.packingReadings = 40;
            const auto lost = watch.AtBoundary(state, report);
            const std::string& expected = c.said.at(said.size());
            said.push_back(!lost ? "" : expected.empty() ? *lost : lost->substr(0, expected.size()));
        }
        EXPECT_EQ(said, c.said) << c.what;
    }
}

}  // namespace
}  // namespace otbor
