// The logger's run, line after line, against a sysfs-shaped tree and a clock that never
// waits: what reaches the sensor file, what the operator is told, and what the
// controller's own cycle evaluation makes of it.

#include "logger/run_logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "controller/control_state.h"
#include "controller/evaluate_cycle.h"
#include "controller/pressure_file.h"
#include "logger/iio_barometers.h"
#include "logger/sensor_listing.h"
#include "logger/start_problem.h"
#include "logger/w1_devices.h"
#include "tests/logger/w1_tree.h"
#include "tests/support/file_contents.h"

namespace otbor::logger {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadFile;
using testing::W1SlaveText;

constexpr char kDephlegmator[] = "28-00000a000001";
constexpr char kPacking[] = "28-00000a000002";
constexpr char kThird[] = "28-00000a000003";

// Ends the run after a given number of lines; moves its time straight to each deadline.
class FakeClock : public LoggerClock {
public:
    static constexpr long long kStartUtc = 1766671200;

    explicit FakeClock(int lines) : lines_(lines) {}

    std::chrono::nanoseconds Now() override { return now_; }

    TimeOfDay LocalTimeOfDay() override {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now_).count();
        return {12, static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60)};
    }

    long long UtcSeconds() override {
        return kStartUtc + std::chrono::duration_cast<std::chrono::seconds>(now_).count();
    }

    bool WaitUntil(std::chrono::nanoseconds deadline) override {
        deadlines.push_back(deadline);
        if (static_cast<int>(deadlines.size()) >= lines_) return false;
        now_ = std::max(now_, deadline);
        if (betweenLines) betweenLines(static_cast<int>(deadlines.size()));
        return true;
    }

    void SleepUntil(std::chrono::nanoseconds deadline) override { now_ = std::max(now_, deadline); }

    // Runs after line `written` (counting from 1) and before the next.
    std::function<void(int written)> betweenLines;
    std::vector<std::chrono::nanoseconds> deadlines;

private:
    int lines_;
    std::chrono::nanoseconds now_{0};
};

class RunLoggerTest : public ::testing::Test {
protected:
    RunLoggerTest() {
        settings_.probes = {{SensorRole::kDephlegmator, kDephlegmator},
                            {SensorRole::kPacking, kPacking},
                            {SensorRole::kThird, kThird}};
        settings_.sensorFile = tree_.Scratch() / "home/111111/temp.txt";
        tree_.SetSensor(kDephlegmator, 76500);
        tree_.SetSensor(kPacking, 78125);
        tree_.SetSensor(kThird, 95062);
    }

    // Runs `lines` lines; `script` maps a line number (from 1) to what changes before it.
    std::vector<std::string> Run(int lines, std::map<int, std::function<void()>> script = {}) {
        FakeClock clock(lines);
        clock.betweenLines = [&](int written) {
            if (const auto change = script.find(written + 1); change != script.end()) change->second();
        };
        if (const auto first = script.find(1); first != script.end()) first->second();
        W1Devices devices(tree_.Devices());
        OperatorReports reports([this](const std::string& message) { messages_.push_back(message); });
        RunLogger(settings_, devices, clock, reports);
        deadlines_ = clock.deadlines;
        return Lines();
    }

    std::vector<std::string> Lines() const { return testing::Split(ReadFile(settings_.sensorFile), "\r\n"); }

    testing::W1Tree tree_;
    LoggerSettings settings_;
    std::vector<std::string> messages_;
    std::vector<std::chrono::nanoseconds> deadlines_;
};

TEST_F(RunLoggerTest, WritesTheReadingsAtTheirColumnsOnceAnInterval) {
    const std::vector<std::string> lines = Run(3, {{3, [&] { tree_.SetSensor(kPacking, 78250); }}});
    EXPECT_EQ(lines, (std::vector<std::string>{" 12:00:00   76.500    78.125    95.062",
                                               " 12:00:02   76.500    78.125    95.062",
                                               " 12:00:04   76.500    78.250    95.062"}));
    EXPECT_EQ(deadlines_, (std::vector<std::chrono::nanoseconds>{2s, 4s, 6s}));
    EXPECT_EQ(tree_.BulkReadText(), "trigger\n");
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(RunLoggerTest, ASensorThatFailsIsToldOnceAndOnceMoreWhenItRecovers) {
    const std::string damaged = W1SlaveText(testing::Ds18b20Scratchpad(78125), false, 78125);
    const std::vector<std::string> lines = Run(5, {{2, [&] { tree_.SetSensor(kPacking, damaged); }},
                                                   {5, [&] { tree_.SetSensor(kPacking, 78250); }}});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], " 12:00:02   76.500              95.062");
    EXPECT_EQ(lines[3], " 12:00:06   76.500              95.062");
    EXPECT_EQ(lines[4], " 12:00:08   76.500    78.250    95.062");
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "otbor-logger: насадка (датчик 28-00000a000002): нет показаний: ошибка контрольной "
                             "суммы (CRC), и при повторном чтении тоже",
                             "otbor-logger: насадка (датчик 28-00000a000002): показания снова есть, 78.250 °C"}));
}

TEST_F(RunLoggerTest, ASensorThatLeavesTheBusAndComesBack) {
    const std::vector<std::string> lines = Run(4, {{2, [&] { tree_.RemoveSensor(kThird); }},
                                                   {4, [&] { tree_.SetSensor(kThird, 94000); }}});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], " 12:00:02   76.500    78.125          ");
    EXPECT_EQ(lines[2], " 12:00:04   76.500    78.125          ");
    EXPECT_EQ(lines[3], " 12:00:06   76.500    78.125    94.000");
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0], "otbor-logger: третий (датчик 28-00000a000003): нет показаний: датчик не найден на шине 1-wire");
    EXPECT_EQ(messages_[1], "otbor-logger: третий (датчик 28-00000a000003): показания снова есть, 94.000 °C");
}

TEST_F(RunLoggerTest, LeavesOutThePowerOnValueAndAShortedLineButKeepsAReal85) {
    const std::vector<std::string> lines = Run(4, {
        {1, [&] {
             tree_.SetSensor(kDephlegmator, W1SlaveText(testing::PowerOnScratchpad(), true, 85000));
             tree_.SetSensor(kPacking, 85000);  // a true conversion, but the first reading
             tree_.SetSensor(kThird, W1SlaveText({}, true, 0));
         }},
        {2, [&] { tree_.SetSensor(kDephlegmator, 84500); }},
        {3, [&] { tree_.SetSensor(kDephlegmator, 85000); }},
    });
    const std::string twoBlankFields(20, ' ');
    EXPECT_EQ(lines, (std::vector<std::string>{" 12:00:00" + std::string(29, ' '),
                                               " 12:00:02   84.500" + twoBlankFields,
                                               " 12:00:04   85.000" + twoBlankFields,
                                               " 12:00:06   85.000" + twoBlankFields}));
    ASSERT_EQ(messages_.size(), 4u);
    EXPECT_NE(messages_[0].find("дефлегматор (датчик 28-00000a000001): нет показаний: 85.000 °C — значение после "
                                "включения питания"),
              std::string::npos)
        << messages_[0];
    EXPECT_NE(messages_[1].find("насадка (датчик 28-00000a000002): нет показаний: 85.000 °C"), std::string::npos);
    EXPECT_NE(messages_[2].find("третий (датчик 28-00000a000003): нет показаний: все байты ответа нулевые"),
              std::string::npos);
    EXPECT_NE(messages_[3].find("дефлегматор (датчик 28-00000a000001): показания снова есть, 84.500 °C"),
              std::string::npos);
}

TEST_F(RunLoggerTest, ASensorFileThatCannotBeWrittenIsToldOnceAndTheLoggerGoesOn) {
    const fs::path folder = settings_.sensorFile.parent_path();
    const std::vector<std::string> lines = Run(5, {{2, [&] {
                                                        fs::remove_all(folder);
                                                        testing::WriteFile(folder, "a file in the folder's place");
                                                    }},
                                                   {5, [&] { fs::remove(folder); }}});
    ASSERT_EQ(lines.size(), 1u) << "the folder is new, holding only the last line";
    EXPECT_EQ(lines[0], " 12:00:08   76.500    78.125    95.062");
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "otbor-logger: файл датчиков " + settings_.sensorFile.string() +
                                 " не записывается (часть пути не является каталогом), показания теряются",
                             "otbor-logger: файл датчиков " + settings_.sensorFile.string() + " снова записывается"}));
}

// As for an ordinary user, who may not write therm_bulk_read (here it cannot be written
// even by root): the sensors are read one by one, and the operator learns why once.
TEST_F(RunLoggerTest, ABusThatRefusesToConvertTogetherIsToldOnce) {
    const auto refuse = [&] {
        fs::remove(tree_.BulkReadFile());
        fs::create_directory(tree_.BulkReadFile());
    };
    const auto allow = [&] {
        fs::remove(tree_.BulkReadFile());
        testing::WriteFile(tree_.BulkReadFile(), "0\n");
    };
    const std::vector<std::string> lines = Run(4, {{1, refuse}, {4, allow}});
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_TRUE(line.ends_with("   76.500    78.125    95.062")) << line;
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "otbor-logger: шина 1-wire не запускает измерение всех датчиков разом (therm_bulk_read: "
                             "это каталог); датчики читаются по очереди, до 750 мс каждый",
                             "otbor-logger: шина 1-wire снова измеряет все датчики разом"}));
}

TEST_F(RunLoggerTest, TheControllerAveragesWhatTheLoggerWrites) {
    const auto readings = [&](int dephlegmator, int packing, int third) {
        return [=, this] {
            tree_.SetSensor(kDephlegmator, dephlegmator);
            tree_.SetSensor(kPacking, packing);
            tree_.SetSensor(kThird, third);
        };
    };
    ControlState state;
    state.T2 = {"5", "80", "78", "0.3", "500"};
    std::optional<KeptSensorFile> kept;
    double open = -1;
    Run(6, {{1, readings(70000, 78100, 21000)},
            {2, readings(70250, 78200, 21250)},
            {3, readings(70125, 78150, 21500)},
            {4, readings(70125, 78150, 21500)},
            // A cycle boundary: the controller takes the file; the logger starts a new one.
            {5, [&] {
                 open = EvaluateCycle(state, settings_.sensorFile, kept).openTime;
                 readings(69000, 78000, 22000)();
             }}});
    EXPECT_EQ(state.T[1], "70.125");
    EXPECT_EQ(state.T[2], "78.15");
    EXPECT_EQ(state.T3, "21.5");
    EXPECT_NEAR(open, 129.72, 0.01);

    // The two lines written after the boundary make the next cycle alone.
    EXPECT_EQ(Lines().size(), 2u);
    open = EvaluateCycle(state, settings_.sensorFile, kept).openTime;
    EXPECT_EQ(state.T[1], "69");
    EXPECT_EQ(state.T[2], "78");
    EXPECT_EQ(state.T3, "22");
    EXPECT_NEAR(open, 713.47, 0.01);
}

TEST_F(RunLoggerTest, ATwoProbeLoggerLeavesTheThirdColumnBlank) {
    settings_.probes.pop_back();
    EXPECT_EQ(Run(1), (std::vector<std::string>{" 12:00:00   76.500    78.125          "}));
}

class StartProblemTest : public RunLoggerTest {};

TEST_F(StartProblemTest, NoneWhenEverythingIsThere) {
    EXPECT_EQ(StartProblem(settings_, W1Devices(tree_.Devices())), std::nullopt);
    EXPECT_TRUE(fs::exists(settings_.sensorFile)) << "the folder and the file are made at start";
}

TEST_F(StartProblemTest, NamesTheMissingProbesAndTheSensorsThatAreThere) {
    settings_.probes[1].id = "28-00000a000009";
    EXPECT_EQ(StartProblem(settings_, W1Devices(tree_.Devices())),
              "нет датчика 28-00000a000009 (насадка) в " + tree_.Devices().string() +
                  "; там есть: 28-00000a000001, 28-00000a000002, 28-00000a000003");

    testing::W1Tree empty;
    EXPECT_EQ(StartProblem(settings_, W1Devices(empty.Devices())),
              "нет датчиков 28-00000a000001 (дефлегматор), 28-00000a000009 (насадка), 28-00000a000003 (третий) в " +
                  empty.Devices().string() + "; датчиков там нет");
}

TEST_F(StartProblemTest, NamesAMissingW1DirectoryAndAFileThatCannotBeWritten) {
    const fs::path nowhere = tree_.Scratch() / "no-w1";
    EXPECT_EQ(StartProblem(settings_, W1Devices(nowhere)),
              "не открывается каталог 1-wire " + nowhere.string() +
                  " (нет такого файла или устройства); загружены ли модули w1_therm и w1-gpio или ds2490?");

    testing::WriteFile(tree_.Scratch() / "plain", "");
    settings_.sensorFile = tree_.Scratch() / "plain/temp.txt";
    EXPECT_EQ(StartProblem(settings_, W1Devices(tree_.Devices())),
              "файл датчиков " + settings_.sensorFile.string() + " не записывается: часть пути не является каталогом");
}

TEST(SensorListingTest, ShowsEachSensorsReadingOrWhyThereIsNone) {
    testing::W1Tree tree;
    tree.SetSensor(kDephlegmator, 36625);
    tree.SetSensor(kPacking, W1SlaveText(testing::PowerOnScratchpad(), true, 85000));
    tree.SetSensor(kThird, "");
    W1Devices devices(tree.Devices());
    EXPECT_EQ(SensorListing(devices, devices.Sensors().ids),
              "28-00000a000001  36.625 °C\n"
              "28-00000a000002  нет показаний: 85.000 °C — значение после включения питания, а не измерение\n"
              "28-00000a000003  нет показаний: датчик не ответил\n");
    EXPECT_EQ(tree.BulkReadText(), "trigger\n");

    EXPECT_EQ(SensorListing(devices, {}), "Датчиков не найдено.\n");
}

// An IIO tree as the bmp280 driver shows it: a folder per device, its part and its
// pressure in kPa.
class BarometerTest : public RunLoggerTest {
protected:
    fs::path AddDevice(const std::string& folder, const std::string& name, const std::string& kPa) {
        const fs::path device = iio_ / folder;
        fs::create_directories(device);
        testing::WriteFile(device / "name", name + "\n");
        if (!kPa.empty()) testing::WriteFile(device / "in_pressure_input", kPa + "\n");
        return device;
    }

    const fs::path iio_ = tree_.Scratch() / "iio";
};

TEST_F(BarometerTest, IsFoundByItselfOrByItsNameOrFolder) {
    AddDevice("iio:device1", "bme280", "99.512000");
    AddDevice("iio:device0", "mcp3421", "");  // an ADC: no pressure
    const fs::path bmp = AddDevice("iio:device2", "bmp280", "101.325000");
    const IioDevices devices(iio_);

    const std::vector<Barometer> found = devices.Barometers();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "bme280");
    EXPECT_EQ(std::get<Barometer>(devices.Find("bmp280")).folder, bmp);
    EXPECT_EQ(std::get<Barometer>(devices.Find(bmp.string())).name, "bmp280");
    EXPECT_EQ(std::get<std::string>(devices.Find("bmp380")),
              "нет барометра bmp380 в " + iio_.string() + "; там есть: bme280, bmp280");
    EXPECT_EQ(std::get<std::string>(devices.Find((iio_ / "iio:device0").string())),
              "в " + (iio_ / "iio:device0").string() + " нет in_pressure_input: это не барометр IIO");
    EXPECT_EQ(BarometerListing(found), "барометр bme280  " + (iio_ / "iio:device1").string() +
                                           "  995.1 гПа\n" + "барометр bmp280  " + bmp.string() +
                                           "  1013.2 гПа\n");
    EXPECT_EQ(BarometerListing({}), "");
}

// Only the whole of a finite number that lies within 800..1100 hPa is a pressure.
TEST_F(BarometerTest, OnlyAWholePlausibleNumberIsAPressure) {
    using Fault = BarometerReading::Fault;
    const fs::path device = AddDevice("iio:device0", "bmp280", "101.325000");
    const Barometer barometer = IioDevices(iio_).Barometers().front();
    const struct {
        const char* kPa;
        Fault fault;
    } cases[] = {
        {"101.325000", Fault::kNone}, {"80.0", Fault::kNone},          {"110.0", Fault::kNone},
        {"110.001", Fault::kOutOfRange}, {"79.999", Fault::kOutOfRange}, {"1013.25", Fault::kOutOfRange},
        {"101.3abc", Fault::kMalformed}, {"101.3 1", Fault::kMalformed}, {"101,3", Fault::kMalformed},
        {"nan", Fault::kMalformed},      {"inf", Fault::kMalformed},     {"", Fault::kMalformed},
    };
    for (const auto& c : cases) {
        testing::WriteFile(device / "in_pressure_input", std::string(c.kPa) + "\n");
        EXPECT_EQ(ReadBarometer(barometer).fault, c.fault) << c.kPa;
    }
}

// Each line's pressure replaces the file beside the sensor file; a reading that fails
// or lies outside 800..1100 hPa is told once, not written, and its end told once.
TEST_F(BarometerTest, EachLinesPressureIsKeptAndItsFaultsToldOnce) {
    const fs::path device = AddDevice("iio:device0", "bmp280", "101.325000");
    settings_.barometer = IioDevices(iio_).Barometers().front();
    const fs::path pressureFile = settings_.sensorFile.parent_path() / "pressure.txt";
    std::vector<std::string> kept;
    const auto keep = [&] { kept.push_back(ReadFile(pressureFile)); };
    Run(6, {{2, [&] { keep(); testing::WriteFile(device / "in_pressure_input", "70.1\n"); }},
            {3, [&] { keep(); fs::remove(device / "in_pressure_input"); }},
            {4, [&] { keep(); fs::create_directory(device / "in_pressure_input"); }},
            {5, [&] { keep(); fs::remove(device / "in_pressure_input");
                      testing::WriteFile(device / "in_pressure_input", "99.9\n"); }},
            {6, [&] { keep(); }}});
    keep();
    const std::string first = "1013.25 " + std::to_string(FakeClock::kStartUtc) + "\n";
    EXPECT_EQ(kept, (std::vector<std::string>{first, first, first, first, 
                                              "999.00 " + std::to_string(FakeClock::kStartUtc + 8) + "\n",
                                              "999.00 " + std::to_string(FakeClock::kStartUtc + 10) + "\n"}));
    EXPECT_EQ(ReadPressureFile(pressureFile), (PressureReading{999, FakeClock::kStartUtc + 10}));
    const std::string name = "otbor-logger: барометр bmp280 (" + device.string() + ")";
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             name + ": нет давления: 701.0 гПа — вне 800…1100 гПа, не записано; "
                                    "otbor не поправляет порог насадки",
                             name + ": давление снова есть, 999.0 гПа"}));
}

}  // namespace
}  // namespace otbor::logger
