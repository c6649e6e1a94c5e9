// Runs the built otbor-sim as the demo does: its w1 tree read by the built otbor-logger,
// its valve moved by a trace, its truth on stdout, its end on SIGTERM.

#include <gtest/gtest.h>

#include <QProcess>

#include <fstream>
#include <regex>
#include <thread>

#include "controller/timed_value_file.h"
#include "sim/program_take_off.h"
#include "sim/w1_sensor_tree.h"
#include "storage/settings_file.h"
#include "tests/support/closed_descriptors.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/simulated_gpio_chip.h"
#include "tests/support/wait_for.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ListSensors(const fs::path& w1Directory, const fs::path& iioDirectory) {
    QProcess logger;
    logger.start(OTBOR_LOGGER_BINARY, {"--list", "--w1-dir", QString::fromStdString(w1Directory.string()), "--iio-dir",
                                       QString::fromStdString(iioDirectory.string())});
    logger.waitForFinished(10000);
    EXPECT_EQ(logger.exitCode(), 0) << logger.readAllStandardError().toStdString();
    return logger.readAllStandardOutput().toStdString();
}

TEST(SimProgramTest, WritesSensorsTheLoggerListsFollowsTheTraceAndEndsOnSigterm) {
    const testing::ScratchDirectory dir;
    const fs::path w1 = dir / "w1";
    const fs::path iio = dir / "iio";
    const fs::path trace = dir / "klapan.txt";
    testing::WriteFile(trace, "0.000100 0\n2.500000 1\n");  // an earlier run's
    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString(w1.string()), "--iio-dir",
                                 QString::fromStdString(iio.string()), "--valve-trace",
                                 QString::fromStdString(trace.string()), "--seed", "3"});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(w1 / sim::SensorId(column::Sensor::kStill) / "w1_slave"); }, 10s));

    const std::string listing = ListSensors(w1, iio);
    // The column as the normal run starts it: the still near its boil, the rest cold.
    EXPECT_TRUE(std::regex_search(listing, std::regex("28-000000000001  1[45]\\.\\d{3} °C\n"
                                                      "28-000000000002  (19|20)\\.\\d{3} °C\n"
                                                      "28-000000000003  7[89]\\.\\d{3} °C\n")))
        << listing;
    // The normal run's pressure is the standard one.
    EXPECT_NE(listing.find("барометр bmp280  " + (iio / "iio:device0").string() + "  1013."), std::string::npos)
        << listing;

    std::ofstream(trace, std::ios::app) << "0.000100 0\n0.100000 1\n0.300000 0\n";
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    std::this_thread::sleep_for(3s);  // a truth line or two more
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    const std::string truth = sim.readAllStandardOutput().toStdString();
    EXPECT_TRUE(std::regex_search(truth, std::regex("^00:00:00 прогрев: дефлегматор 15\\.00, насадка 20\\.000, "
                                                    "куб 78\\.\\d\\d °C; отобрано 0\\.0 мл \\(головы 0\\.0, "
                                                    "тело 0\\.0, хвосты 0\\.0\\); клапан: импульсов 0, открыт 0 мс\n00:00:02 ")))
        << truth;
    // The earlier run's pulse is not the column's; the new run's is, to the microsecond.
    EXPECT_NE(truth.find("клапан: импульсов 1, открыт 200 мс\n"), std::string::npos) << truth;
    EXPECT_NE(sim.readAllStandardError().toStdString().find("otbor-sim: сценарий normal, вариант default; датчики в " + w1.string()),
              std::string::npos);
    // Nothing reads a column that has stopped.
    const std::string afterwards = ListSensors(w1, iio);
    EXPECT_NE(afterwards.find("Датчиков не найдено.\n"), std::string::npos) << afterwards;
    EXPECT_EQ(afterwards.find("барометр"), std::string::npos) << afterwards;
}

// The CSV's rows after the header.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows = testing::CsvFields(csv);
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

// With a heater trace the still is heated only while the trace energises the heater;
// every period the CSV gets a row and the summary is written again whole.
TEST(SimProgramTest, FollowsTheHeatersTraceAndWritesTheTruthCsvAndTheSummary) {
    const testing::ScratchDirectory dir;
    const fs::path heater = dir / "heater.txt";
    const fs::path csv = dir / "truth.csv";
    const fs::path summary = dir / "summary.txt";
    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString((dir / "w1").string()), "--valve-trace",
                                 QString::fromStdString((dir / "klapan.txt").string()), "--heater-trace",
                                 QString::fromStdString(heater.string()), "--truth-csv", QString::fromStdString(csv.string()),
                                 "--summary", QString::fromStdString(summary.string())});
    ASSERT_TRUE(sim.waitForStarted());
    // Heater, heating and still, of each row.
    constexpr std::size_t heating = 18, still = 17;
    ASSERT_TRUE(testing::WaitFor([&] { return CsvRows(testing::ReadFile(csv)).size() >= 2; }, 10s));
    std::ofstream(heater, std::ios::app) << "0.000100 1\n";
    ASSERT_TRUE(testing::WaitFor(
        [&] {
            const auto rows = CsvRows(testing::ReadFile(csv));
            return rows.size() >= 2 && rows.back().size() > heating && rows.back()[heating] == "1" &&
                   std::stod(rows.back()[still]) > 78.3;
        },
        20s))
        << testing::ReadFile(csv);
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 0);

    const std::string table = testing::ReadFile(csv);
    EXPECT_EQ(table.rfind("время_с,этап,за_период_мл,крепость_проц,", 0), 0u);
    EXPECT_NE(table.find(",ступень_12_C\n"), std::string::npos);
    const auto rows = CsvRows(table);
    // Not heated, the still cooled from its start; heated, it warms towards its boil.
    EXPECT_EQ(rows.front()[heating], "0");
    EXPECT_LE(std::stod(rows[1][still]), 78.0);
    for (const auto& row : rows) EXPECT_EQ(row.size(), 33u);
    const std::string text = testing::ReadFile(summary);
    EXPECT_NE(text.find("\nТело: 0.0 мл"), std::string::npos) << text;
    EXPECT_NE(text.find("\nНагрев остановлен: нет\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(summary.string() + ".tmp"));
}

// A stage of the run program in otbor's log puts its jar under the valve: the truth CSV
// and the summary show it from then on.
TEST(SimProgramTest, AStageInOtborsLogPutsItsJarUnderTheValve) {
    const testing::ScratchDirectory dir;
    const fs::path log = dir / "mylog.log";
    const fs::path csv = dir / "truth.csv";
    const fs::path summary = dir / "summary.txt";
    testing::WriteFile(log, "#! 00:00:10 stage Тело: an earlier run's\r\n");
    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString((dir / "w1").string()), "--valve-trace",
                                 QString::fromStdString((dir / "klapan.txt").string()), "--log",
                                 QString::fromStdString(log.string()), "--truth-csv", QString::fromStdString(csv.string()),
                                 "--summary", QString::fromStdString(summary.string())});
    ASSERT_TRUE(sim.waitForStarted());
    constexpr std::size_t jar = 8;
    ASSERT_TRUE(testing::WaitFor([&] { return CsvRows(testing::ReadFile(csv)).size() >= 2; }, 10s));
    EXPECT_EQ(CsvRows(testing::ReadFile(csv)).back()[jar], "");  // nothing taken off, no jar yet
    std::ofstream(log, std::ios::app) << "#! 00:01:10 stage Головы: колонна на режиме\r\n";
    ASSERT_TRUE(testing::WaitFor([&] {
        const auto rows = CsvRows(testing::ReadFile(csv));
        return !rows.empty() && rows.back().size() > jar && rows.back()[jar] == "головы";
    }, 10s)) << testing::ReadFile(csv);
    ASSERT_TRUE(testing::WaitFor([&] { return testing::ReadFile(summary).find("\nБанка «головы»: 0.0 мл") != std::string::npos; }, 10s))
        << testing::ReadFile(summary);
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 0);
}

// Started with standard descriptors closed, the files the simulation opens must not take
// their numbers: its truth lines on stdout would write into the truth CSV, or into a trace.
TEST(SimProgramTest, WithStandardDescriptorsClosedItsFilesHoldOnlyTheirOwn) {
    for (const testing::ClosedDescriptors& closed : testing::kClosedDescriptors) {
        SCOPED_TRACE(closed.name);
        const testing::ScratchDirectory dir;
        const fs::path csv = dir / "truth.csv";
        const fs::path trace = dir / "klapan.txt";
        testing::WriteFile(trace, "");
        QProcess sim;
        sim.setChildProcessModifier([&] { testing::CloseDescriptors(closed.descriptors); });
        sim.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString((dir / "w1").string()), "--valve-trace",
                                     QString::fromStdString(trace.string()), "--truth-csv",
                                     QString::fromStdString(csv.string())});
        ASSERT_TRUE(sim.waitForStarted());
        EXPECT_TRUE(testing::WaitFor([&] { return !CsvRows(testing::ReadFile(csv)).empty(); }, 10s));
        for (const int descriptor : closed.descriptors) {
            EXPECT_EQ(testing::DescriptorTarget(static_cast<pid_t>(sim.processId()), descriptor), "/dev/null")
                << descriptor;
        }
        sim.terminate();
        ASSERT_TRUE(sim.waitForFinished(10000));
        EXPECT_EQ(sim.exitCode(), 0);
        const std::string table = testing::ReadFile(csv);
        EXPECT_EQ(table.rfind("время_с,этап,", 0), 0u) << table;
        const std::size_t columns = testing::CsvFields(table).front().size();
        for (const auto& row : CsvRows(table)) EXPECT_EQ(row.size(), columns) << table;
        EXPECT_EQ(testing::ReadFile(trace), "");
    }
}

// A truth file that can no longer be written ends the run, with its reason in Russian,
// and the sensors leave the tree as at any end; one that cannot be written at the start
// ends it before any sensor shows.
TEST(SimProgramTest, ATruthFileThatCannotBeWrittenEndsTheRunAndTheSensorsGo) {
    const testing::ScratchDirectory dir;
    const fs::path w1 = dir / "w1";
    fs::create_directories(dir / "truth");
    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString(w1.string()), "--valve-trace",
                                 QString::fromStdString((dir / "klapan.txt").string()), "--summary",
                                 QString::fromStdString((dir / "truth" / "summary.txt").string())});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(w1 / sim::SensorId(column::Sensor::kStill) / "w1_slave"); }, 10s));
    fs::remove_all(dir / "truth");
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 1);
    const std::string errors = sim.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("otbor-sim: не удалось записать " + (dir / "truth" / "summary.txt").string() +
                          ": нет такого файла или устройства\n"),
              std::string::npos)
        << errors;
    const std::string afterwards = ListSensors(w1, dir / "iio");
    EXPECT_NE(afterwards.find("Датчиков не найдено.\n"), std::string::npos) << afterwards;
    EXPECT_EQ(afterwards.find("барометр"), std::string::npos) << afterwards;

    QProcess refused;
    refused.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString((dir / "w1-unused").string()), "--valve-trace",
                                     QString::fromStdString((dir / "klapan.txt").string()), "--truth-csv",
                                     QString::fromStdString((dir / "none" / "truth.csv").string())});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 1);
    EXPECT_FALSE(fs::exists(dir / "w1-unused"));
}

// The cooling water's flow as otbor-logger --flow keeps it: the normal run's litre a
// minute, counted from the meter's pulses over the last second, with the wall clock's time.
TEST(SimProgramTest, WritesTheCoolingWatersFlowAsTheLoggerDoes) {
    const testing::ScratchDirectory dir;
    const fs::path flow = dir / "flow.txt";
    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString((dir / "w1").string()), "--valve-trace",
                                 QString::fromStdString((dir / "klapan.txt").string()), "--flow-file",
                                 QString::fromStdString(flow.string())});
    ASSERT_TRUE(sim.waitForStarted());
    TimedValue reading;
    // 7.5 pulses a second at 450 a litre: 7 or 8 in a second, 0.93 or 1.07 l/min.
    EXPECT_TRUE(testing::WaitFor(
        [&] {
            reading = ReadTimedValueFile(flow).reading;
            return reading.value > 0.9 && reading.value < 1.1;
        },
        10s))
        << testing::ReadFile(flow);
    EXPECT_LE(std::abs(reading.utcSeconds - std::time(nullptr)), 2);
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 0);
}

// The demo's operator finds the run program set for the small still: the settings are
// written once, and a settings file already there, the operator's own, is left alone.
TEST(SimProgramTest, WritesTheProgramsSettingsForTheColumnOnlyWhereThereAreNone) {
    const testing::ScratchDirectory dir;
    const auto write = [&](const QStringList& column) {
        QProcess sim;
        sim.start(OTBOR_SIM_BINARY, QStringList{"--program-settings", QString::fromStdString(dir.Path().string())} + column);
        EXPECT_TRUE(sim.waitForFinished(10000));
        EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
        return sim.readAllStandardOutput().toStdString();
    };
    EXPECT_NE(write({}).find("загрузка 1.5 л, 40 %"), std::string::npos);
    const LoadedSettings written = LoadSettings(dir.Path());
    EXPECT_FALSE(written.problem);
    column::ColumnSetup demo;
    EXPECT_EQ(written.settings.program, sim::SettingsForTheColumn(demo));
    EXPECT_NE(written.settings.program, program::ProgramSettings{});

    const std::string before = testing::ReadFile(dir / kSettingsFileName);
    EXPECT_NE(write({"--variant", "charge-30l"}).find("остаются как были"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(dir / kSettingsFileName), before);

    QProcess missing;
    missing.start(OTBOR_SIM_BINARY, {"--program-settings", QString::fromStdString((dir / "none").string())});
    ASSERT_TRUE(missing.waitForFinished(10000));
    EXPECT_EQ(missing.exitCode(), 1);
    EXPECT_NE(missing.readAllStandardError().toStdString().find("нет каталога"), std::string::npos);
}

// Where the kernel has gpio-sim, the flow meter's pulses go out on a simulated line's
// input, and the built logger counts them into its own flow file.
TEST(SimProgramTest, TheFlowMetersPulsesReachTheLoggerOnAGpioSimLine) {
    const testing::SimulatedGpioChip chip(8);
    if (const auto missing = testing::GpioSimMissing(chip)) GTEST_SKIP() << *missing;
    const testing::ScratchDirectory dir;
    const fs::path w1 = dir / "w1";
    QProcess sim;
    sim.start(OTBOR_SIM_BINARY, {"--w1-dir", QString::fromStdString(w1.string()), "--valve-trace",
                                 QString::fromStdString((dir / "klapan.txt").string()), "--flow-line",
                                 QString::fromStdString(chip.LineFolder(3).string())});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(w1 / sim::SensorId(column::Sensor::kStill) / "w1_slave"); }, 10s));
    QProcess logger;
    logger.start(OTBOR_LOGGER_BINARY,
                 {"--w1-dir", QString::fromStdString(w1.string()), "--dephlegmator", QString::fromStdString(sim::SensorId(column::Sensor::kDephlegmator)),
                  "--packing", QString::fromStdString(sim::SensorId(column::Sensor::kPacking)), "--sensor-file",
                  QString::fromStdString((dir / "temp.txt").string()), "--flow",
                  QString::fromStdString(chip.Name() + ":3"), "--pulses-per-litre", "450"});
    ASSERT_TRUE(logger.waitForStarted());
    EXPECT_TRUE(testing::WaitFor(
        [&] {
            const double litresPerMinute = ReadTimedValueFile(dir / "flow.txt").reading.value;
            return litresPerMinute > 0.8 && litresPerMinute < 1.2;
        },
        10s))
        << testing::ReadFile(dir / "flow.txt") << logger.readAllStandardError().toStdString();
    logger.terminate();
    sim.terminate();
    EXPECT_TRUE(logger.waitForFinished(10000));
    EXPECT_TRUE(sim.waitForFinished(10000));
}

}  // namespace
}  // namespace otbor
