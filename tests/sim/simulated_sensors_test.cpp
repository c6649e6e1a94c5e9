#include "sim/simulated_sensors.h"

#include <gtest/gtest.h>

#include "logger/sensor_bus.h"
#include "logger/sensor_reading.h"
#include "logger/w1_devices.h"
#include "sim/w1_sensor_tree.h"
#include "tests/support/scratch_directory.h"

namespace otbor::sim {
namespace {

using column::Sensor;
using logger::ReadingFault;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr column::Temperatures kReadings{29.3125, 78.1875, 84.25};

logger::SensorReading Judge(const SimulatedSensors::Answer& answer) {
    return logger::JudgeSlaveFile(logger::SlaveFile{0, answer.text});
}

// The logger, reading the tree as it reads the kernel's, finds the three sensors and
// their readings to the kernel's thousandth.
TEST(SimulatedSensorsTest, AGoodAnswerIsReadByTheLoggerAsTheSensorsValue) {
    const testing::ScratchDirectory dir;
    W1SensorTree tree(dir.Path());
    SimulatedSensors sensors(column::SensorGlitches{}, 1);
    const auto answers = sensors.Convert(seconds(0), kReadings);
    for (const Sensor sensor : column::kSensors) tree.Answer(sensor, answers[static_cast<std::size_t>(sensor)].text);

    logger::W1Devices devices(dir.Path());
    EXPECT_EQ(devices.Sensors().ids, (std::vector<std::string>{SensorId(Sensor::kDephlegmator),
                                                               SensorId(Sensor::kPacking), SensorId(Sensor::kStill)}));
    EXPECT_EQ(devices.ConvertTogether(devices.Sensors().ids), 0);
    const int expected[] = {29312, 78187, 84250};
    for (const Sensor sensor : column::kSensors) {
        const logger::SensorReading reading = logger::JudgeSlaveFile(devices.ReadSlave(SensorId(sensor)));
        EXPECT_EQ(reading.fault, ReadingFault::kNone) << SensorId(sensor);
        EXPECT_EQ(reading.milliCelsius, expected[static_cast<std::size_t>(sensor)]);
    }
    tree.Remove(Sensor::kPacking);
    EXPECT_EQ(devices.Sensors().ids.size(), 2u);
    EXPECT_EQ(logger::JudgeSlaveFile(devices.ReadSlave(SensorId(Sensor::kPacking))).fault, ReadingFault::kMissing);
}

TEST(SimulatedSensorsTest, GlitchesAreThoseOfRealSensors) {
    column::SensorGlitches glitches;
    glitches.powerOnValue = true;
    glitches.damagedShare = 0.1;
    glitches.gaps = {{Sensor::kPacking, seconds(30), seconds(10)}};
    SimulatedSensors sensors(glitches, 3);

    auto answers = sensors.Convert(seconds(0), kReadings);  // each sensor's first conversion
    for (const SimulatedSensors::Answer& answer : answers) EXPECT_EQ(Judge(answer).fault, ReadingFault::kPowerOn);

    int damaged = 0;
    int conversions = 0;
    for (milliseconds now = milliseconds(750); now < seconds(60); now += milliseconds(750)) {
        answers = sensors.Convert(now, kReadings);
        const SimulatedSensors::Answer& packing = answers[static_cast<std::size_t>(Sensor::kPacking)];
        const bool gone = now >= seconds(30) && now < seconds(40);
        EXPECT_EQ(packing.present, !gone) << now.count();
        if (!gone && now - milliseconds(750) >= seconds(30) && now - milliseconds(750) < seconds(40)) {
            EXPECT_EQ(Judge(packing).fault, ReadingFault::kPowerOn) << "back on the bus";
            continue;
        }
        for (const SimulatedSensors::Answer& answer : answers) {
            if (!answer.present) continue;
            ++conversions;
            const ReadingFault fault = Judge(answer).fault;
            if (fault == ReadingFault::kCrcMismatch) ++damaged;
            else EXPECT_EQ(fault, ReadingFault::kNone);
        }
    }
    EXPECT_GT(damaged, conversions / 25);
    EXPECT_LT(damaged, conversions / 4);
}

}  // namespace
}  // namespace otbor::sim
