#include "sim/command_line.h"

#include <gtest/gtest.h>

namespace otbor::sim {
namespace {

std::variant<SimulationSettings, EarlyExit> Parse(const QStringList& arguments) {
    return ParseCommandLine(QStringList{"otbor-sim"} + arguments);
}

TEST(SimCommandLineTest, ReadsTheDirectoryTheTraceTheScenarioAndTheSeed) {
    auto parsed = Parse({"--w1-dir", "/tmp/w1", "--valve-trace", "/tmp/k.txt"});
    ASSERT_TRUE(std::holds_alternative<SimulationSettings>(parsed));
    SimulationSettings settings = std::get<SimulationSettings>(parsed);
    EXPECT_EQ(settings.w1Directory, "/tmp/w1");
    EXPECT_EQ(settings.valveTrace, "/tmp/k.txt");
    EXPECT_STREQ(settings.scenario->name, "normal");
    EXPECT_EQ(settings.seed, 1u);

    parsed = Parse({"--w1-dir=/tmp/w1", "--valve-trace=/tmp/k.txt", "--scenario", "cooling-failure", "--seed", "42"});
    ASSERT_TRUE(std::holds_alternative<SimulationSettings>(parsed));
    settings = std::get<SimulationSettings>(parsed);
    EXPECT_STREQ(settings.scenario->name, "cooling-failure");
    EXPECT_EQ(settings.seed, 42u);
    EXPECT_FALSE(settings.iioDirectory);
    EXPECT_FALSE(settings.heaterTrace);
    EXPECT_FALSE(settings.truthCsv);
    EXPECT_FALSE(settings.summary);
    EXPECT_FALSE(settings.flowFile);
    EXPECT_FALSE(settings.flowLine);
    EXPECT_EQ(settings.pulsesPerLitre, 450) << "a YF-S201's";
}

TEST(SimCommandLineTest, ReadsTheFlowMetersFileLineAndPulses) {
    const auto parsed = Parse({"--w1-dir", "w", "--valve-trace", "k", "--flow-file", "/tmp/flow.txt", "--flow-line",
                               "/sys/devices/platform/gpio-sim.0/gpiochip1/sim_gpio3", "--pulses-per-litre", "5880"});
    ASSERT_TRUE(std::holds_alternative<SimulationSettings>(parsed));
    const SimulationSettings& settings = std::get<SimulationSettings>(parsed);
    EXPECT_EQ(settings.flowFile, "/tmp/flow.txt");
    EXPECT_EQ(settings.flowLine, "/sys/devices/platform/gpio-sim.0/gpiochip1/sim_gpio3");
    EXPECT_EQ(settings.pulsesPerLitre, 5880);
}

TEST(SimCommandLineTest, ReadsTheBarometersDirectoryTheHeatersTraceAndTheTruthFiles) {
    const auto parsed = Parse({"--w1-dir", "w", "--valve-trace", "k", "--iio-dir", "/tmp/iio", "--heater-trace",
                               "/tmp/heater.txt", "--truth-csv", "/tmp/truth.csv", "--summary=/tmp/summary.txt"});
    ASSERT_TRUE(std::holds_alternative<SimulationSettings>(parsed));
    const SimulationSettings& settings = std::get<SimulationSettings>(parsed);
    EXPECT_EQ(settings.iioDirectory, "/tmp/iio");
    EXPECT_EQ(settings.heaterTrace, "/tmp/heater.txt");
    EXPECT_EQ(settings.truthCsv, "/tmp/truth.csv");
    EXPECT_EQ(settings.summary, "/tmp/summary.txt");
}

TEST(SimCommandLineTest, HelpNamesEveryScenario) {
    const auto parsed = Parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    const EarlyExit& exit = std::get<EarlyExit>(parsed);
    EXPECT_EQ(exit.status, 0);
    for (const column::Scenario& scenario : column::Scenarios()) {
        EXPECT_NE(exit.text.find("  " + std::string(scenario.name) + ":\n"), std::string::npos) << scenario.name;
    }
}

TEST(SimCommandLineTest, RefusesWhatItCannotRun) {
    const struct {
        QStringList arguments;
        std::string problem;
    } cases[] = {
        {{"--valve-trace", "k"}, "не задан каталог датчиков (--w1-dir КАТАЛОГ)"},
        {{"--w1-dir", "w"}, "не задан файл трассировки клапана (--valve-trace ФАЙЛ)"},
        {{"--w1-dir=", "--valve-trace", "k"}, "пустое имя каталога у --w1-dir"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--iio-dir="}, "пустое имя каталога у --iio-dir"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--heater-trace="}, "пустое имя файла у --heater-trace"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--truth-csv", ""}, "пустое имя файла у --truth-csv"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--summary="}, "пустое имя файла у --summary"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--flow-file="}, "пустое имя файла у --flow-file"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--flow-line="}, "пустое имя каталога у --flow-line"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--pulses-per-litre", "0"},
         "непонятное число импульсов на литр «0» у --pulses-per-litre: нужно число больше 0, например 450 или 5880"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--scenario", "пожар"},
         "неизвестный сценарий «пожар» у --scenario; есть normal, cooling-failure, sensor-glitches, "
         "pressure-falling, pressure-rising"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--seed", "-1"},
         "непонятное число «-1» у --seed: нужно целое от 0 до 4294967295"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--speed", "2"}, "неизвестный параметр «--speed»"},
        {{"--w1-dir", "w", "--valve-trace", "k", "лишнее"}, "лишний аргумент «лишнее»"},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << c.problem;
        EXPECT_EQ(std::get<EarlyExit>(parsed).text, "otbor-sim: " + c.problem + "\nСправка: otbor-sim --help\n");
        EXPECT_EQ(std::get<EarlyExit>(parsed).status, 2);
    }
}

}  // namespace
}  // namespace otbor::sim
