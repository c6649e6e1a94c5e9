#include "calibrate/pulse_run.h"

#include <gtest/gtest.h>

#include "devices/valve_driver.h"
#include "tests/support/fake_devices.h"

namespace otbor {
namespace {

// A stop between a pulse's end and the next period, which would have counted it: the
// pulse is whole and counts, and nothing was cut.
TEST(PulseRunTest, AStopCountsThePulseThatEndedBeforeIt) {
    testing::FakeValve output;
    ValveDriver driver(output);
    PulseRun run(driver, 5, 3, [] {});
    run.Start();
    driver.WaitUntilIdle();  // the pulse has ended; the period timer is held in the loop

    run.Stop();
    EXPECT_EQ(run.Given(), 1);
    EXPECT_FALSE(run.CutShortMs().has_value());
}

}  // namespace
}  // namespace otbor
