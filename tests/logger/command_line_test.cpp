#include "logger/command_line.h"

#include <gtest/gtest.h>

#include "controller/sensor_file.h"

namespace otbor::logger {
namespace {

using namespace std::chrono_literals;

std::variant<LoggerCommand, EarlyExit> Parse(QStringList arguments) {
    arguments.prepend("otbor-logger");
    return ParseCommandLine(arguments);
}

LoggerCommand Command(const QStringList& arguments) {
    const auto parsed = Parse(arguments);
    if (const auto* exit = std::get_if<EarlyExit>(&parsed)) ADD_FAILURE() << exit->text;
    return std::get_if<LoggerCommand>(&parsed) ? std::get<LoggerCommand>(parsed) : LoggerCommand{};
}

const QStringList kTwoProbes = {"--dephlegmator", "28-00000a000001", "--packing", "28-00000a000002"};

TEST(LoggerCommandLineTest, ReadsEveryOption) {
    const LoggerCommand command = Command({"--dephlegmator", "28-00000A000001", "--packing", "28-00000a000002",
                                           "--third", "28-00000a000003", "--sensor-file", "/run/otbor/temp.txt",
                                           "--interval", "1.5", "--w1-dir", "/tmp/w1"});
    EXPECT_FALSE(command.list);
    EXPECT_EQ(command.w1Directory, "/tmp/w1");
    ASSERT_EQ(command.settings.probes.size(), 3u);
    EXPECT_EQ(command.settings.probes[0].role, SensorRole::kDephlegmator);
    EXPECT_EQ(command.settings.probes[0].id, "28-00000a000001") << "ids are the kernel's lower case";
    EXPECT_EQ(command.settings.probes[1].role, SensorRole::kPacking);
    EXPECT_EQ(command.settings.probes[2].role, SensorRole::kThird);
    EXPECT_EQ(command.settings.probes[2].id, "28-00000a000003");
    EXPECT_EQ(command.settings.sensorFile, "/run/otbor/temp.txt");
    EXPECT_EQ(command.settings.interval, 1500ms);
}

TEST(LoggerCommandLineTest, DefaultsToTheControllersSensorFileAndTwoSeconds) {
    const LoggerCommand command = Command(kTwoProbes);
    EXPECT_EQ(command.w1Directory, "/sys/bus/w1/devices");
    EXPECT_EQ(command.settings.probes.size(), 2u);
    EXPECT_EQ(command.settings.sensorFile, DefaultSensorFile());
    EXPECT_EQ(command.settings.interval, 2s);
    EXPECT_EQ(Command(kTwoProbes + QStringList{"--interval", "0,2"}).settings.interval, 200ms);
    EXPECT_EQ(Command(kTwoProbes + QStringList{"--interval", "0.1"}).settings.interval, 100ms)
        << "the shortest interval";
    EXPECT_EQ(Command(kTwoProbes + QStringList{"--interval=3600"}).settings.interval, 3600s);
    EXPECT_EQ(Command(kTwoProbes + QStringList{"--third="}).settings.probes.size(), 2u)
        << "an empty id, as a service passes an unset variable, is no probe";
}

TEST(LoggerCommandLineTest, ListNeedsNoProbes) {
    const LoggerCommand command = Command({"--list", "--w1-dir", "/tmp/w1"});
    EXPECT_TRUE(command.list);
    EXPECT_EQ(command.w1Directory, "/tmp/w1");
}

TEST(LoggerCommandLineTest, HelpAndVersion) {
    const auto help = Parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(help));
    EXPECT_EQ(std::get<EarlyExit>(help).status, 0);
    EXPECT_NE(std::get<EarlyExit>(help).text.find("Использование:"), std::string::npos);
    EXPECT_NE(std::get<EarlyExit>(help).text.find(DefaultSensorFile().string()), std::string::npos);
    const auto version = Parse({"-v"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(version));
    EXPECT_EQ(std::get<EarlyExit>(version).text.rfind("otbor-logger ", 0), 0u);
}

struct RefusalCase {
    QStringList arguments;
    const char* problem;
};

TEST(LoggerCommandLineTest, RefusesInRussianNamingTheOptionAsTyped) {
    const RefusalCase cases[] = {
        {{"--bogus"}, "неизвестный параметр «--bogus»"},
        {{"--bogus=3"}, "неизвестный параметр «--bogus»"},
        {{"-x"}, "неизвестный параметр «-x»"},
        {kTwoProbes + QStringList{"--interval"}, "после параметра «--interval» нужно значение"},
        {{"--dephlegmator", "28-00000a000001", "--packing"}, "после параметра «--packing» нужно значение"},
        {kTwoProbes + QStringList{"extra"}, "лишний аргумент «extra»"},
        {{"--packing", "28-00000a000002"},
         "не задан датчик: дефлегматор (--dephlegmator ID); номера датчиков показывает otbor-logger --list"},
        {{"--dephlegmator", "28-00000a000001", "--packing="},
         "не задан датчик: насадка (--packing ID); номера датчиков показывает otbor-logger --list"},
        {{"--dephlegmator", "28-00000a000001", "--packing", "../../etc"},
         "непонятный номер датчика «../../etc» у --packing: нужен вид 28-00000a000001, их показывает "
         "otbor-logger --list"},
        {kTwoProbes + QStringList{"--third", "28-00000a000001"},
         "датчик 28-00000a000001 указан дважды: дефлегматор и третий"},
        {kTwoProbes + QStringList{"--sensor-file="}, "пустое имя файла датчиков у --sensor-file"},
        {{"--list", "--w1-dir", ""}, "пустое имя каталога 1-wire у --w1-dir"},
    };
    for (const RefusalCase& c : cases) {
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << c.problem;
        EXPECT_EQ(std::get<EarlyExit>(parsed).text,
                  std::string("otbor-logger: ") + c.problem + "\nСправка: otbor-logger --help\n");
        EXPECT_EQ(std::get<EarlyExit>(parsed).status, 2);
    }
}

TEST(LoggerCommandLineTest, RefusesAnIntervalThatIsNotASensibleNumberOfSeconds) {
    for (const char* interval :
         {"abc", "", "0", "-1", "0.05", "0.0999", "3600.5", "3600.001", "nan", "inf", "2s", "1e400"}) {
        const auto parsed = Parse(kTwoProbes + QStringList{"--interval", interval});
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << interval;
        EXPECT_EQ(std::get<EarlyExit>(parsed).text,
                  std::string("otbor-logger: непонятный интервал «") + interval +
                      "» у --interval: нужно число секунд от 0.1 до 3600, например 2 или 1.5\n"
                      "Справка: otbor-logger --help\n");
    }
}

TEST(LoggerCommandLineTest, ReadsTheFlowMetersLineAndItsPulsesPerLitre) {
    EXPECT_FALSE(Command(kTwoProbes).settings.flow) << "no flow meter unless told";
    const struct {
        QStringList arguments;
        FlowSensor flow;
    } cases[] = {
        {{"--flow", "gpiochip0:17", "--pulses-per-litre", "450"}, {"gpiochip0", "17", 450}},
        {{"--flow=/dev/gpiochip1:FLOW", "--pulses-per-litre=5880"}, {"/dev/gpiochip1", "FLOW", 5880}},
        {{"--pulses-per-litre", "7.5", "--flow", "pinctrl-bcm2711:27"}, {"pinctrl-bcm2711", "27", 7.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(Command(kTwoProbes + c.arguments).settings.flow, c.flow);
    }
}

TEST(LoggerCommandLineTest, RefusesAFlowMeterItCannotCount) {
    const auto line = [](const char* text) {
        return std::string("непонятная линия «") + text + "» у --flow: нужен вид ЧИП:ЛИНИЯ, например gpiochip0:17";
    };
    const auto pulses = [](const char* text) {
        return std::string("непонятное число импульсов на литр «") + text +
               "» у --pulses-per-litre: нужно число больше 0, например 450 или 5880";
    };
    const struct {
        QStringList arguments;
        std::string problem;
    } cases[] = {
        {{"--flow", "gpiochip0"}, line("gpiochip0")},
        {{"--flow", ":17"}, line(":17")},
        {{"--flow", "gpiochip0:"}, line("gpiochip0:")},
        {{"--flow", "gpiochip0:17:3"}, line("gpiochip0:17:3")},
        {{"--flow", "gpiochip0:17"},
         "у датчика расхода не задано число импульсов на литр (--pulses-per-litre N, у YF-S201 — 450): "
         "без него расход неизвестен"},
        {{"--pulses-per-litre", "450"}, "--pulses-per-litre без --flow: не задана линия датчика расхода"},
        {{"--flow", "gpiochip0:17", "--pulses-per-litre", "0"}, pulses("0")},
        {{"--flow", "gpiochip0:17", "--pulses-per-litre", "-450"}, pulses("-450")},
        {{"--flow", "gpiochip0:17", "--pulses-per-litre", "450x"}, pulses("450x")},
        {{"--flow", "gpiochip0:17", "--pulses-per-litre", "nan"}, pulses("nan")},
        {{"--flow", "gpiochip0:17", "--pulses-per-litre", "1e9"}, pulses("1e9")},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(kTwoProbes + c.arguments);
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << c.problem;
        EXPECT_EQ(std::get<EarlyExit>(parsed).text, "otbor-logger: " + c.problem + "\nСправка: otbor-logger --help\n");
    }
}

}  // namespace
}  // namespace otbor::logger
