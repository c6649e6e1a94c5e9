#include "sim/iio_barometer_tree.h"

#include <gtest/gtest.h>

#include "logger/iio_barometers.h"
#include "tests/support/scratch_directory.h"

namespace otbor::sim {
namespace {

namespace fs = std::filesystem;
using logger::BarometerReading;

// The logger's own code finds the simulated barometer by its part and reads what the
// model's pressure was, to the driver's precision; once it leaves, the logger finds none
// and its last folder reads as gone.
TEST(IioBarometerTreeTest, TheLoggerFindsAndReadsItAndMissesItOnceGone) {
    const testing::ScratchDirectory dir;
    IioBarometerTree tree(dir / "iio");
    const logger::IioDevices devices(dir / "iio");
    for (const double hPa : {1013.25, 993.2, 1033.257}) {
        tree.Show(hPa);
        const auto found = devices.Find("bmp280");
        ASSERT_TRUE(std::holds_alternative<logger::Barometer>(found)) << std::get<std::string>(found);
        const BarometerReading reading = logger::ReadBarometer(std::get<logger::Barometer>(found));
        ASSERT_TRUE(reading.Valid()) << logger::BarometerFaultText(reading);
        EXPECT_NEAR(reading.hectopascals, hPa, 1e-6);
    }
    EXPECT_FALSE(fs::exists(dir / "iio" / "iio:device0" / "in_pressure_input.tmp"));

    const logger::Barometer last = devices.Barometers().at(0);
    tree.Remove();
    EXPECT_TRUE(devices.Barometers().empty());
    EXPECT_EQ(logger::ReadBarometer(last).fault, BarometerReading::Fault::kMissing);
}

}  // namespace
}  // namespace otbor::sim
