#include "logger/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <charconv>
#include <cmath>
#include <optional>

#include "controller/flow_file.h"
#include "controller/pressure_file.h"
#include "controller/sensor_file.h"

namespace otbor::logger {
namespace {

constexpr char kVersion[] = "otbor-logger " OTBOR_VERSION "\n";

constexpr double kShortestInterval = 0.1;
constexpr double kLongestInterval = 3600;

std::string HelpText() {
    return "Использование:\n"
           "  otbor-logger --dephlegmator ID --packing ID [--third ID] [--sensor-file ФАЙЛ]\n"
           "               [--interval СЕКУНДЫ] [--w1-dir КАТАЛОГ]\n"
           "               [--barometer ИМЯ|ПУТЬ] [--iio-dir КАТАЛОГ]\n"
           "               [--flow ЧИП:ЛИНИЯ --pulses-per-litre N]\n"
           "  otbor-logger --list [--w1-dir КАТАЛОГ] [--iio-dir КАТАЛОГ]\n"
           "Регистратор температур для otbor: читает датчики DS18B20 на шине 1-wire\n"
           "и раз в интервал дописывает их показания строкой в файл датчиков.\n"
           "\n"
           "  --dephlegmator ID    датчик дефлегматора, например 28-00000a000001\n"
           "  --packing ID         датчик насадки\n"
           "  --third ID           датчик куба (третий), по нему судит программа прогона\n"
           "                       otbor (пустой ID — без датчика куба)\n"
           "  --sensor-file ФАЙЛ   файл датчиков (по умолчанию " +
           DefaultSensorFile().string() +
           ")\n"
           "  --interval СЕКУНДЫ   время между строками, например 2 или 1.5 (по умолчанию 2)\n"
           "  --w1-dir КАТАЛОГ     где ядро показывает датчики 1-wire\n"
           "                       (по умолчанию " +
           std::string(kDefaultW1Directory) +
           ")\n"
           "  --barometer ИМЯ|ПУТЬ барометр IIO (bmp280, bme280, …) или его каталог;\n"
           "                       без него — первый найденный, если он есть. Давление\n"
           "                       пишется в " + std::string(kPressureFileName) + " рядом с файлом датчиков\n"
           "  --iio-dir КАТАЛОГ    где ядро показывает устройства IIO\n"
           "                       (по умолчанию " + std::string(kDefaultIioDirectory) + ")\n"
           "  --flow ЧИП:ЛИНИЯ     датчик расхода воды охлаждения на линии GPIO, например\n"
           "                       gpiochip0:17; расход за последнюю секунду пишется\n"
           "                       дважды в секунду в " + std::string(kFlowFileName) + " рядом с файлом датчиков\n"
           "  --pulses-per-litre N импульсов датчика расхода на литр (YF-S201: 450)\n"
           "  --list               показать найденные датчики, барометры и их показания\n"
           "  -h, --help           показать эту справку\n"
           "  -v, --version        показать версию\n"
           "\n"
           "Номера датчиков показывает otbor-logger --list: зажмите один датчик в руке\n"
           "и посмотрите, чьё показание растёт. SIGTERM, SIGINT и SIGHUP завершают\n"
           "регистратор после строки, которую он пишет.\n";
}

EarlyExit Refusal(const std::string& problem) { return CommandLineRefusal("otbor-logger", problem); }

// Seconds such as "2", "1.5" or "1,5", within the sensible range.
std::optional<std::chrono::nanoseconds> ReadInterval(std::string text) {
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(seconds >= kShortestInterval && seconds <= kLongestInterval)) {
        return std::nullopt;
    }
    return std::chrono::nanoseconds(std::llround(seconds * 1e9));
}

// "gpiochip0:17", "/dev/gpiochip0:FLOW": the chip, then the line after the first colon.
std::optional<FlowSensor> ReadFlowLine(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string::npos || colon + 1 == text.size() ||
        text.find(':', colon + 1) != std::string::npos) {
        return std::nullopt;
    }
    return FlowSensor{text.substr(0, colon), text.substr(colon + 1), 0};
}

struct ProbeOption {
    SensorRole role;
    QCommandLineOption option;
};

}  // namespace

std::variant<LoggerCommand, EarlyExit> ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const ProbeOption probeOptions[] = {
        {SensorRole::kDephlegmator, QCommandLineOption("dephlegmator", QString(), "id")},
        {SensorRole::kPacking, QCommandLineOption("packing", QString(), "id")},
        {SensorRole::kThird, QCommandLineOption("third", QString(), "id")},
    };
    const QCommandLineOption sensorFile("sensor-file", QString(), "file");
    const QCommandLineOption interval("interval", QString(), "seconds");
    const QCommandLineOption w1Directory("w1-dir", QString(), "dir");
    const QCommandLineOption iioDirectory("iio-dir", QString(), "dir");
    const QCommandLineOption barometer("barometer", QString(), "name");
    const QCommandLineOption flow("flow", QString(), "line");
    const QCommandLineOption pulsesPerLitre("pulses-per-litre", QString(), "number");
    const QCommandLineOption list("list");
    for (const ProbeOption& probe : probeOptions) parser.addOption(probe.option);
    parser.addOptions({sensorFile, interval, w1Directory, iioDirectory, barometer, flow, pulsesPerLitre, list});

    if (auto exit = ParseWithHelpAndVersion(parser, arguments, "otbor-logger", HelpText(), kVersion)) return *exit;
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(ExtraArgumentProblem(parser.positionalArguments().first()));
    }

    LoggerCommand command;
    if (parser.isSet(w1Directory)) {
        if (parser.value(w1Directory).isEmpty()) return Refusal("пустое имя каталога 1-wire у --w1-dir");
        command.w1Directory = parser.value(w1Directory).toStdString();
    }
    if (parser.isSet(iioDirectory)) {
        if (parser.value(iioDirectory).isEmpty()) return Refusal("пустое имя каталога IIO у --iio-dir");
        command.iioDirectory = parser.value(iioDirectory).toStdString();
    }
    command.barometer = parser.value(barometer).toStdString();
    command.list = parser.isSet(list);
    if (command.list) return command;

    for (const ProbeOption& probe : probeOptions) {
        const std::string optionName = "--" + probe.option.names().first().toStdString();
        // An empty id is no probe, so that a service can pass an unset variable.
        if (parser.value(probe.option).isEmpty()) {
            if (probe.role == SensorRole::kThird) continue;
            return Refusal(std::string("не задан датчик: ") + RoleName(probe.role) + " (" + optionName +
                           " ID); номера датчиков показывает otbor-logger --list");
        }
        const std::string id = parser.value(probe.option).toLower().toStdString();
        if (!LooksLikeSensorId(id)) {
            return Refusal("непонятный номер датчика «" + parser.value(probe.option).toStdString() + "» у " +
                           optionName + ": нужен вид 28-00000a000001, их показывает otbor-logger --list");
        }
        for (const Probe& earlier : command.settings.probes) {
            if (earlier.id == id) {
                return Refusal("датчик " + id + " указан дважды: " + RoleName(earlier.role) + " и " +
                               RoleName(probe.role));
            }
        }
        command.settings.probes.push_back({probe.role, id});
    }

    command.settings.sensorFile = DefaultSensorFile();
    if (parser.isSet(sensorFile)) {
        if (parser.value(sensorFile).isEmpty()) return Refusal("пустое имя файла датчиков у --sensor-file");
        command.settings.sensorFile = parser.value(sensorFile).toStdString();
    }
    if (parser.isSet(interval)) {
        const std::optional<std::chrono::nanoseconds> parsed = ReadInterval(parser.value(interval).toStdString());
        if (!parsed) {
            return Refusal("непонятный интервал «" + parser.value(interval).toStdString() +
                           "» у --interval: нужно число секунд от 0.1 до 3600, например 2 или 1.5");
        }
        command.settings.interval = *parsed;
    }
    if (parser.isSet(pulsesPerLitre) && !parser.isSet(flow)) {
        return Refusal("--pulses-per-litre без --flow: не задана линия датчика расхода");
    }
    if (parser.isSet(flow)) {
        std::optional<FlowSensor> sensor = ReadFlowLine(parser.value(flow).toStdString());
        if (!sensor) {
            return Refusal("непонятная линия «" + parser.value(flow).toStdString() +
                           "» у --flow: нужен вид ЧИП:ЛИНИЯ, например gpiochip0:17");
        }
        if (!parser.isSet(pulsesPerLitre)) {
            return Refusal("у датчика расхода не задано число импульсов на литр (--pulses-per-litre N, "
                           "у YF-S201 — 450): без него расход неизвестен");
        }
        const std::optional<double> pulses = ReadPulsesPerLitre(parser.value(pulsesPerLitre).toStdString());
        if (!pulses) {
            return Refusal("непонятное число импульсов на литр «" + parser.value(pulsesPerLitre).toStdString() +
                           "» у --pulses-per-litre: нужно число больше 0, например 450 или 5880");
        }
        sensor->pulsesPerLitre = *pulses;
        command.settings.flow = sensor;
    }
    return command;
}

}  // namespace otbor::logger
