// Runs `make demo`'s script under an X server of the test's own: the four programs
// together on the simulated column, every file in the demo directory.

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <regex>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>

#include "column/scenarios.h"
#include "common/directory_lock.h"
#include "storage/log_reader.h"
#include "storage/settings_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_x_server.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<LogEntry> Records(const std::string& log) {
    LogReader reader;
    reader.Feed(log);
    reader.Finish();
    return reader.Records();
}

// The CSV's rows and fields, the header's left out; the demo's log has no note, so no
// field of a record is quoted.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows(1);
    std::istringstream lines(csv.substr(csv.find('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string>& row = rows.emplace_back();
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) row.push_back(field);
    }
    return rows;
}

// Where the header line of `csv` names `name`.
std::size_t HeaderColumn(const std::string& csv, const std::string& name) {
    std::istringstream header(csv.substr(0, csv.find('\n')));
    std::size_t column = 0;
    for (std::string field; std::getline(header, field, ',') && field != name;) ++column;
    return column;
}

// The cycle-end records: the first is the start's, before any reading.
std::vector<LogEntry> CycleRecords(const fs::path& log) {
    std::vector<LogEntry> records = Records(testing::ReadFile(log));
    std::erase_if(records, [](const LogEntry& record) { return record.beforeFirstPeriod; });
    return records;
}

TEST(DemoTest, TheFourProgramsRunOnTheSimulatedColumnInTheDemoDirectoryAlone) {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const testing::ScratchDirectory scratch;
    const fs::path home = scratch / "home";
    const fs::path demo = scratch / "demo";
    fs::create_directories(home);
    fs::create_directories(scratch / "run");
    const testing::PrivateXServer server = testing::StartXServer();
    ASSERT_GT(server.pid, 0) << "Xvfb did not start";
    const std::string& display = server.display;

    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display));
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("HOME", QString::fromStdString(home.string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((scratch / "run").string()));
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(OTBOR_DEMO_SCRIPT, {OTBOR_BUILD_DIR, QString::fromStdString(demo.string())});
    ASSERT_TRUE(script.waitForStarted());

    // Three cycles closed on the column's readings; the record of otbor's close comes after.
    std::vector<LogEntry> records;
    const bool cycles = testing::WaitFor(
        [&] {
            records = CycleRecords(demo / "mylog.log");
            return records.size() >= 3;
        },
        90s);
    script.terminate();
    const bool ended = script.waitForFinished(30000);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    const std::string output = script.readAll().toStdString();
    ASSERT_TRUE(cycles) << output;
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(script.exitCode(), 0) << output;

    // All four have ended: otbor's directory is free, the sensors and the barometer are gone.
    EXPECT_FALSE(DirectoryLockHolder(demo)) << output;
    EXPECT_FALSE(fs::exists(demo / "w1" / "28-000000000002"));
    EXPECT_FALSE(fs::exists(demo / "iio" / "iio:device0"));
    // Nothing outside the demo directory.
    EXPECT_FALSE(fs::exists(home / "otbor"));
    EXPECT_FALSE(fs::exists(home / "111111"));
    for (const char* file : {"mytunes.log", "mylog.log", "klapan.txt", "nagrev.txt", "sim.txt", "truth.csv",
                             "summary.txt", "logger.err", "pressure.txt", "flow.txt"}) {
        EXPECT_TRUE(fs::exists(demo / file)) << file;
    }

    // The run program is set for the demo's small still.
    EXPECT_DOUBLE_EQ(LoadSettings(demo).settings.program.chargeLitres, 1.5);

    // Nothing boils without the heating's permit, which no one gave: the take-off is held
    // closed, though the cold column's readings would open the valve fully, and nothing is
    // counted.
    ASSERT_GE(records.size(), 3u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i].operatingTime);
        EXPECT_GT(records[i].dephlegmator, 10);  // the logger's lines from the sensors
        EXPECT_GT(records[i].packing, 10);
        EXPECT_LT(records[i].packing, records[i].packingThreshold);
        EXPECT_EQ(records[i].openTimePerCycle, 0);
        EXPECT_EQ(records[i].totalVolume, 0);
    }
    EXPECT_NE(testing::ReadFile(demo / "mylog.log").find(" heater-hold "), std::string::npos);
    const std::string valve = testing::ReadFile(demo / "klapan.txt");
    EXPECT_NE(valve.find(" 0\n"), std::string::npos) << valve;
    EXPECT_EQ(valve.find(" 1\n"), std::string::npos) << valve;
    const std::string truth = testing::ReadFile(demo / "sim.txt");
    EXPECT_TRUE(std::regex_search(truth.substr(truth.rfind('\n', truth.size() - 2)), std::regex("импульсов 0")))
        << truth;

    // The heater's permit goes through its trace to the simulation, off until the operator
    // gives it: no one did, so the still was never heated.
    const std::string heater = testing::ReadFile(demo / "nagrev.txt");
    EXPECT_NE(heater.find(" 0\n"), std::string::npos) << heater;
    EXPECT_EQ(heater.find(" 1\n"), std::string::npos) << heater;
    const std::string truthCsv = testing::ReadFile(demo / "truth.csv");
    const std::vector<std::vector<std::string>> truthRows = CsvRows(truthCsv);
    const std::size_t heating = HeaderColumn(truthCsv, "нагрев");
    ASSERT_GT(truthRows.size(), 2u);
    for (std::size_t row = 1; row < truthRows.size(); ++row) {
        ASSERT_GT(truthRows[row].size(), heating) << row;
        EXPECT_EQ(truthRows[row][heating], "0") << row;
    }

    // The report reads the same log: a row per record, each cycle closed for the heating.
    QProcess report;
    report.start(OTBOR_REPORT_BINARY, {QString::fromStdString((demo / "mylog.log").string()), "--csv",
                                       QString::fromStdString((scratch / "run.csv").string()), "--csv-for-scripts"});
    ASSERT_TRUE(report.waitForFinished(30000));
    EXPECT_EQ(report.exitCode(), 0) << report.readAllStandardError().toStdString();
    const std::vector<std::vector<std::string>> table = CsvRows(testing::ReadFile(scratch / "run.csv"));
    ASSERT_EQ(table.size(), Records(testing::ReadFile(demo / "mylog.log")).size() + 1);
    // The columns as the table orders them: T(2) is the sixth, the open time per period
    // the twelfth, the valve's closure the sixteenth.
    constexpr std::size_t packing = 5, openTime = 11, closure = 15;
    // The start's record, then the cycles'.
    for (std::size_t row = 2; row < 2 + records.size(); ++row) {
        ASSERT_GT(table[row].size(), closure);
        SCOPED_TRACE(row);
        EXPECT_GT(std::stod(table[row][packing]), 10);
        EXPECT_EQ(table[row][openTime], "0");
        EXPECT_EQ(table[row][closure], "нагрев выключен");
    }
}

// The column runs in real time: before anything starts, the demo says so, what to do
// first, and when the scenario's events come, for every scenario there is.
TEST(DemoTest, TheFirstLinesSayWhenEachScenariosEventsCome) {
    const testing::ScratchDirectory scratch;
    for (const column::Scenario& scenario : column::Scenarios()) {
        SCOPED_TRACE(scenario.name);
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        // No programs in that build: the demo ends once it finds otbor-sim gone.
        script.start(OTBOR_DEMO_SCRIPT, {QString::fromStdString((scratch / "no-build").string()),
                                         QString::fromStdString((scratch / scenario.name).string()), scenario.name});
        ASSERT_TRUE(script.waitForFinished(30000));
        const std::string output = script.readAll().toStdString();
        EXPECT_EQ(script.exitCode(), 1) << output;
        std::istringstream lines(output);
        std::vector<std::string> first(4);
        for (std::string& line : first) std::getline(lines, line);
        EXPECT_TRUE(first[0].starts_with("Демонстрация идёт в настоящем времени")) << output;
        EXPECT_NE(first[1].find("«Нагрев разрешён»"), std::string::npos) << output;
        EXPECT_NE(first[2].find("«Начать прогон…»"), std::string::npos) << output;
        EXPECT_TRUE(first[3].starts_with("Сценарий " + std::string(scenario.name) + ": ")) << output;
    }
}

}  // namespace
}  // namespace otbor
