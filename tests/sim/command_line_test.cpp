#include "sim/command_line.h"

#include <gtest/gtest.h>

#include "sim/column_options.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::sim {
namespace {

std::variant<SimulationSettings, ClosedLoopSettings, ProgramSettingsWrite, EarlyExit> Parse(const QStringList& arguments) {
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

TEST(SimCommandLineTest, HelpNamesEveryScenarioVariantAndColumnOption) {
    const auto parsed = Parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    const EarlyExit& exit = std::get<EarlyExit>(parsed);
    EXPECT_EQ(exit.status, 0);
    for (const column::Scenario& scenario : column::Scenarios()) {
        EXPECT_NE(exit.text.find("  " + std::string(scenario.name) + ":\n"), std::string::npos) << scenario.name;
    }
    for (const column::Variant& variant : column::Variants()) {
        EXPECT_NE(exit.text.find("  " + std::string(variant.name) + ":\n"), std::string::npos) << variant.name;
    }
    for (const ColumnOption& option : ColumnOptions()) {
        EXPECT_NE(exit.text.find("  --" + std::string(option.name) + " "), std::string::npos) << option.name;
    }
}

// The column: the variant on the scenario's, then the column file, then the options.
TEST(SimCommandLineTest, TheColumnComesFromTheVariantTheColumnFileAndTheOptionsInThatOrder) {
    const testing::ScratchDirectory dir;
    testing::WriteFile(dir / "column.txt", "# my column\nwatts=1800\npacking=rings-6mm\n\npacking-height=1.2\nwash=fruit\n");
    const auto parsed = Parse({"--w1-dir", "w", "--valve-trace", "k", "--variant", "charge-30l", "--column",
                               QString::fromStdString((dir / "column.txt").string()), "--watts", "2000",
                               "--still-sensor", "no", "--efficiency=0.8", "--log", "/tmp/mylog.log"});
    ASSERT_TRUE(std::holds_alternative<SimulationSettings>(parsed)) << std::get<EarlyExit>(parsed).text;
    const SimulationSettings& settings = std::get<SimulationSettings>(parsed);
    EXPECT_STREQ(settings.variant->name, "charge-30l");
    const column::ColumnSetup& setup = settings.column;
    EXPECT_EQ(setup.charge.litres, 30);       // the variant's
    EXPECT_EQ(setup.heatingWatts, 2000);      // the option over the file over the variant
    EXPECT_EQ(setup.packing.kind, column::PackingKind::kRings6mm);
    EXPECT_EQ(setup.Stages(), 5);             // 1.2 m of rings at 0.24 m a stage
    EXPECT_EQ(setup.charge.mgPerLitre, column::FindWash("fruit")->mgPerLitre);
    EXPECT_FALSE(setup.stillSensor);
    EXPECT_EQ(setup.murphreeEfficiency, 0.8);
    EXPECT_EQ(settings.log, "/tmp/mylog.log");

    testing::WriteFile(dir / "bad.txt", "watts=1500\nheight 2\n");
    const auto refused = Parse({"--closed-loop", "--column", QString::fromStdString((dir / "bad.txt").string())});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(refused));
    EXPECT_EQ(std::get<EarlyExit>(refused).text,
              "otbor-sim: " + (dir / "bad.txt").string() + ", строка 2: нет «=» в строке «height 2»\nСправка: otbor-sim --help\n");
}

TEST(SimCommandLineTest, ReadsTheClosedLoopWithOtborsDirectoryAndItsJson) {
    const auto parsed = Parse({"--closed-loop", "--dir", "/srv/otbor", "--summary-json", "/tmp/s.json", "--variant",
                               "sensor-low", "--seed", "2"});
    ASSERT_TRUE(std::holds_alternative<ClosedLoopSettings>(parsed));
    const ClosedLoopSettings& settings = std::get<ClosedLoopSettings>(parsed);
    EXPECT_EQ(settings.directory, "/srv/otbor");
    EXPECT_EQ(settings.summaryJson, "/tmp/s.json");
    EXPECT_EQ(settings.column.packingSensorStage, 8);
    EXPECT_EQ(settings.seed, 2u);
    EXPECT_STREQ(settings.scenario->name, "normal");
    const auto bare = Parse({"--closed-loop"});
    ASSERT_TRUE(std::holds_alternative<ClosedLoopSettings>(bare));
    EXPECT_FALSE(std::get<ClosedLoopSettings>(bare).directory);
    EXPECT_FALSE(std::get<ClosedLoopSettings>(bare).summaryJson);
}

TEST(SimCommandLineTest, ReadsWhereToWriteTheProgramsSettingsForTheColumn) {
    const auto parsed = Parse({"--program-settings", "/srv/otbor", "--variant", "charge-30l"});
    ASSERT_TRUE(std::holds_alternative<ProgramSettingsWrite>(parsed));
    EXPECT_EQ(std::get<ProgramSettingsWrite>(parsed).directory, "/srv/otbor");
    EXPECT_DOUBLE_EQ(std::get<ProgramSettingsWrite>(parsed).column.charge.litres, 30);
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
        {{"--w1-dir", "w", "--valve-trace", "k", "--variant", "большая"},
         "неизвестный вариант «большая» у --variant; есть default, stages-20, short-column, charge-30l, sensor-low, "
         "fruit, fusel, losses-2x, watts-800, watts-1500"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--watts", "1,5"},
         "непонятное значение «1,5» у watts: нужно число от 100 до 20000 (десятичная точка)"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--packing", "вата"},
         "непонятное значение «вата» у packing: есть scrubber, rings-6mm, rings-13mm, marbles"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--still-sensor", "да"},
         "непонятное значение «да» у still-sensor: нужно yes или no"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--packing-sensor-stage", "13"},
         "датчик насадки на ступени 13, а у насадки их 12 (packing-sensor-stage не больше числа ступеней)"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--column", "/nonexistent/column.txt"},
         "не удалось прочитать файл колонны /nonexistent/column.txt: его нет"},
        {{"--w1-dir", "w", "--valve-trace", "k", "--dir", "/srv/otbor"}, "--dir только с --closed-loop"},
        {{"--closed-loop", "--w1-dir", "w"}, "--w1-dir не для --closed-loop"},
        {{"--closed-loop", "--summary-json="}, "пустое имя файла у --summary-json"},
        {{"--program-settings="}, "пустое имя каталога у --program-settings"},
        {{"--program-settings", "d", "--closed-loop"}, "--closed-loop не для --program-settings"},
        {{"--program-settings", "d", "--w1-dir", "w"}, "--w1-dir не для --program-settings"},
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
