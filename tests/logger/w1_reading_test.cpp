// Reading a sensor the way the kernel's w1_therm driver shows it, and judging what it
// says: damaged answers, a shorted line, the power-on value, readings out of range.

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>

#include "logger/power_on_guard.h"
#include "logger/probe_reader.h"
#include "logger/sensor_reading.h"
#include "logger/w1_devices.h"
#include "logger/w1_slave_text.h"
#include "tests/logger/w1_tree.h"
#include "tests/support/file_contents.h"

namespace otbor::logger {
namespace {

namespace fs = std::filesystem;
using testing::W1SlaveText;

// Answers each read with the next of its texts; counts the reads.
class ScriptedBus : public SensorBus {
public:
    explicit ScriptedBus(std::deque<std::string> answers) : answers_(std::move(answers)) {}

    int ConvertTogether(const std::vector<std::string>&) override { return 0; }
    SlaveFile ReadSlave(const std::string&) override {
        ++reads;
        SlaveFile file{0, answers_.front()};
        if (answers_.size() > 1) answers_.pop_front();
        return file;
    }

    int reads = 0;

private:
    std::deque<std::string> answers_;
};

SensorReading Judge(const std::string& text) { return JudgeSlaveFile(SlaveFile{0, text}); }

TEST(W1SlaveTextTest, TheTestTreeAnswersLikeARealDs18b20) {
    // As a Raspberry Pi shows a DS18B20 at 3.937 °C, and one just powered on.
    EXPECT_EQ(W1SlaveText(3937),
              "3f 00 4b 46 7f ff 01 10 47 : crc=47 YES\n3f 00 4b 46 7f ff 01 10 47 t=3937\n");
    EXPECT_EQ(W1SlaveText(testing::PowerOnScratchpad(), true, 85000),
              "50 05 4b 46 7f ff 0c 10 1c : crc=1c YES\n50 05 4b 46 7f ff 0c 10 1c t=85000\n");
}

TEST(W1SlaveTextTest, ReadsTheBytesTheVerdictAndTheTemperature) {
    const auto parsed = ParseW1SlaveText("5e fe 4b 46 7f ff 02 10 64 : crc=64 YES\n"
                                         "5e fe 4b 46 7f ff 02 10 64 t=-26125\n");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->crcMatched);
    EXPECT_EQ(parsed->milliCelsius, -26125);
    EXPECT_EQ(parsed->scratchpad[0], 0x5E);
    EXPECT_EQ(parsed->scratchpad[6], 0x02);

    const auto damaged = ParseW1SlaveText("ff ff ff ff ff ff ff ff ff : crc=c9 NO\n"
                                          "3f 00 4b 46 7f ff 01 10 47 t=3937\n");
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->crcMatched);
    EXPECT_EQ(damaged->scratchpad[0], 0xFF) << "the bytes of this read, not the retained ones";
}

TEST(W1SlaveTextTest, RefusesWhatIsNotAW1SlaveText) {
    const char* const texts[] = {
        "",
        "garbage\n",
        "3f 00 4b 46 7f ff 01 10 47 : crc=47 YES\n",                                     // one line
        "3f 00 4b 46 7f ff 01 10 47 : crc=47 YES\n3f 00 4b 46 7f ff 01 10 47\n",         // no t=
        "3f 00 4b 46 7f ff 01 10 47 : crc=47 YES\n3f 00 4b 46 7f ff 01 10 47 t=\n",      // empty t=
        "3f 00 4b 46 7f ff 01 10 47 : crc=47 YES\n3f 00 4b 46 7f ff 01 10 47 t=39.37\n", // not whole
        "3f 00 4b 46 7f ff 01 10 : crc=47 YES\n3f 00 4b 46 7f ff 01 10 t=3937\n",        // 8 bytes
        "3f 00 4b 46 7f ff 01 10 47 : crc=47 MAYBE\n3f 00 4b 46 7f ff 01 10 47 t=3937\n",
        "3f 00 4b 46 7f ff 01 10 zz : crc=47 YES\n3f 00 4b 46 7f ff 01 10 47 t=3937\n",
        "3f 00 4b 46 7f ff 01 10 47 crc=47 YES\n3f 00 4b 46 7f ff 01 10 47 t=3937\n",    // no colon
    };
    for (const char* text : texts) EXPECT_FALSE(ParseW1SlaveText(text)) << text;
}

struct JudgeCase {
    const char* name;
    SlaveFile file;
    ReadingFault fault;
};

TEST(JudgeSlaveFileTest, TellsEveryReasonForNoReading) {
    const JudgeCase cases[] = {
        {"a good reading", {0, W1SlaveText(78125)}, ReadingFault::kNone},
        {"the lowest the sensor measures", {0, W1SlaveText(-55000)}, ReadingFault::kNone},
        {"the highest", {0, W1SlaveText(125000)}, ReadingFault::kNone},
        {"a true 85.000 °C: the conversion rewrote byte 6", {0, W1SlaveText(85000)}, ReadingFault::kNone},
        {"check sum mismatch", {0, W1SlaveText(testing::Ds18b20Scratchpad(78125), false, 78125)},
         ReadingFault::kCrcMismatch},
        {"all bytes zero", {0, W1SlaveText({}, true, 0)}, ReadingFault::kAllZero},
        {"power-on scratchpad", {0, W1SlaveText(testing::PowerOnScratchpad(), true, 85000)},
         ReadingFault::kPowerOn},
        {"below the range", {0, W1SlaveText(-55062)}, ReadingFault::kOutOfRange},
        {"above the range", {0, W1SlaveText(125062)}, ReadingFault::kOutOfRange},
        {"the value of a sensor short of power", {0, W1SlaveText(127937)}, ReadingFault::kOutOfRange},
        {"no such sensor", {ENOENT, ""}, ReadingFault::kMissing},
        {"read error", {EIO, ""}, ReadingFault::kUnreadable},
        {"empty answer", {0, ""}, ReadingFault::kNoAnswer},
        {"malformed", {0, "not a w1_slave text\n"}, ReadingFault::kMalformed},
    };
    for (const JudgeCase& c : cases) {
        const SensorReading reading = JudgeSlaveFile(c.file);
        EXPECT_EQ(reading.fault, c.fault) << c.name;
        if (c.fault != ReadingFault::kNone) {
            EXPECT_NE(FaultText(reading), "") << c.name;
        }
    }
    EXPECT_EQ(Judge(W1SlaveText(-10125)).milliCelsius, -10125);
    EXPECT_EQ(FaultText(JudgeSlaveFile({EIO, ""})), "не читается: ошибка ввода-вывода");
    EXPECT_EQ(FaultText(Judge(W1SlaveText(125062))), "125.062 °C — вне диапазона датчика (−55…125 °C)");
}

TEST(CelsiusTextTest, AlwaysThreeDecimalsAndAPoint) {
    EXPECT_EQ(CelsiusText(78125), "78.125");
    EXPECT_EQ(CelsiusText(95062), "95.062");
    EXPECT_EQ(CelsiusText(100000), "100.000");
    EXPECT_EQ(CelsiusText(0), "0.000");
    EXPECT_EQ(CelsiusText(-500), "-0.500");
    EXPECT_EQ(CelsiusText(-55000), "-55.000");
}

// A sensor's answers in order; what the guard lets through, in order.
struct GuardCase {
    const char* name;
    std::vector<SensorReading> answers;
    std::vector<bool> valid;
};

SensorReading Valid(int milliCelsius) { return {ReadingFault::kNone, milliCelsius, 0}; }
SensorReading Failed(ReadingFault fault) { return {fault, 0, 0}; }

TEST(PowerOnGuardTest, Keeps85OnlyRightAfterAReadingNearIt) {
    const GuardCase cases[] = {
        {"85.000 first", {Valid(85000)}, {false}},
        {"85.000 after a reading near it", {Valid(84500), Valid(85000), Valid(85000)}, {true, true, true}},
        {"85.000 after a reading far from it", {Valid(60000), Valid(85000)}, {true, false}},
        {"85.000 exactly 5 °C above the reading before", {Valid(80000), Valid(85000)}, {true, true}},
        {"85.000 exactly 5 °C below the reading before", {Valid(90000), Valid(85000)}, {true, true}},
        {"85.000 just over 5 °C above the reading before", {Valid(79999), Valid(85000)},
         {true, false}},
        {"a sensor that was gone starts afresh",
         {Valid(84500), Failed(ReadingFault::kMissing), Valid(85000)}, {true, false, false}},
        {"a damaged answer forgets nothing",
         {Valid(84500), Failed(ReadingFault::kCrcMismatch), Valid(85000)}, {true, false, true}},
        {"other readings pass", {Valid(20000), Valid(85062), Valid(84937)}, {true, true, true}},
    };
    for (const GuardCase& c : cases) {
        PowerOnGuard guard;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            const SensorReading checked = guard.Check(c.answers[i]);
            EXPECT_EQ(checked.Valid(), c.valid[i]) << c.name << ", answer " << i;
            if (c.answers[i].Valid() && !c.valid[i]) {
                EXPECT_EQ(checked.fault, ReadingFault::kPowerOn) << c.name;
            }
        }
    }
}

TEST(ReadSensorTest, ReadsADamagedAnswerOnceMoreAtOnce) {
    const std::string damaged = W1SlaveText(testing::Ds18b20Scratchpad(78125), false, 78125);

    ScriptedBus recovers({damaged, W1SlaveText(78250)});
    const SensorReading second = ReadSensor(recovers, "28-00000a000001");
    EXPECT_TRUE(second.Valid());
    EXPECT_EQ(second.milliCelsius, 78250);
    EXPECT_EQ(recovers.reads, 2);

    ScriptedBus staysDamaged({damaged});
    EXPECT_EQ(ReadSensor(staysDamaged, "28-00000a000001").fault, ReadingFault::kCrcMismatch);
    EXPECT_EQ(staysDamaged.reads, 2) << "one retry, then it gives up for this line";

    ScriptedBus good({W1SlaveText(78125)});
    EXPECT_TRUE(ReadSensor(good, "28-00000a000001").Valid());
    EXPECT_EQ(good.reads, 1);
}

TEST(W1DevicesTest, ListsTheSensorsOnly) {
    testing::W1Tree tree;
    tree.SetSensor("28-00000a000002", 20000);
    tree.SetSensor("28-00000a000001", 21000);
    tree.SetSensor("10-000802b4d3a1", 22000);  // a DS18S20
    fs::create_directories(tree.Devices() / "01-000012345678");  // an id chip: no w1_slave
    fs::create_directories(tree.Devices() / "28-00000a00000");   // not an id
    testing::WriteFile(tree.Devices() / "28-00000a00000/w1_slave", W1SlaveText(20000));

    const SensorList list = W1Devices(tree.Devices()).Sensors();
    EXPECT_EQ(list.errorNumber, 0);
    EXPECT_EQ(list.ids, (std::vector<std::string>{"10-000802b4d3a1", "28-00000a000001", "28-00000a000002"}));

    EXPECT_EQ(W1Devices(tree.Scratch() / "no-such").Sensors().errorNumber, ENOENT);
}

TEST(W1DevicesTest, IdsNeverLeaveTheDirectory) {
    EXPECT_TRUE(LooksLikeSensorId("28-00000a000001"));
    for (const char* name : {"w1_bus_master1", "28-00000A000001", "../../etc/pa", "28-00000a00000/", "28_00000a000001",
                             "28-00000a0000011", ""}) {
        EXPECT_FALSE(LooksLikeSensorId(name)) << name;
    }
}

TEST(W1DevicesTest, ReadsEachSensorsOwnFile) {
    testing::W1Tree tree;
    tree.SetSensor("28-00000a000001", 21000);
    W1Devices devices(tree.Devices());
    EXPECT_EQ(devices.ReadSlave("28-00000a000001").text, W1SlaveText(21000));
    EXPECT_EQ(devices.ReadSlave("28-00000a000009").errorNumber, ENOENT);

    // A w1_slave that cannot be read (here a folder, which even root cannot read).
    fs::create_directories(tree.Devices() / "28-00000a000003/w1_slave");
    EXPECT_EQ(JudgeSlaveFile(devices.ReadSlave("28-00000a000003")).fault, ReadingFault::kUnreadable);
}

TEST(W1DevicesTest, ConvertsTogetherWhereTheBusMasterCan) {
    testing::W1Tree tree;
    tree.SetSensor("28-00000a000001", 21000);
    tree.SetSensor("28-00000a000002", 22000);
    W1Devices devices(tree.Devices());
    ProbeReader reader(devices, {{SensorRole::kDephlegmator, "28-00000a000001"},
                                 {SensorRole::kPacking, "28-00000a000002"}});
    const std::vector<SensorReading> readings = reader.ReadAll();
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].milliCelsius, 21000);
    EXPECT_EQ(readings[1].milliCelsius, 22000);
    EXPECT_EQ(tree.BulkReadText(), "trigger\n");

    // Without a therm_bulk_read the sensors are read one by one, and nothing is made up.
    testing::W1Tree plain(false);
    plain.SetSensor("28-00000a000001", 23000);
    W1Devices plainDevices(plain.Devices());
    ProbeReader plainReader(plainDevices, {{SensorRole::kDephlegmator, "28-00000a000001"}});
    EXPECT_EQ(plainReader.ReadAll().at(0).milliCelsius, 23000);
    EXPECT_FALSE(fs::exists(plain.BulkReadFile()));
}

}  // namespace
}  // namespace otbor::logger
