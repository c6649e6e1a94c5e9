#include "sim/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <charconv>
#include <limits>

#include "logger/flow_sensor.h"

namespace otbor::sim {
namespace {

constexpr char kVersion[] = "otbor-sim " OTBOR_VERSION "\n";

// Each scenario's name, then its description's lines under it, indented.
std::string ScenarioList() {
    const std::string indent(25, ' ');
    std::string list;
    for (const column::Scenario& scenario : column::Scenarios()) {
        list += std::string(23, ' ') + scenario.name + ":\n";
        std::string description = scenario.description;
        for (std::size_t at = 0; (at = description.find('\n', at)) != std::string::npos; at += indent.size() + 1) {
            description.insert(at + 1, indent);
        }
        list += indent + description + "\n";
    }
    return list;
}

std::string HelpText() {
    return "Использование:\n"
           "  otbor-sim --w1-dir КАТАЛОГ --valve-trace ФАЙЛ [--iio-dir КАТАЛОГ]\n"
           "            [--heater-trace ФАЙЛ] [--truth-csv ФАЙЛ] [--summary ФАЙЛ]\n"
           "            [--scenario ИМЯ] [--seed N]\n"
           "            [--flow-file ФАЙЛ] [--flow-line КАТАЛОГ] [--pulses-per-litre N]\n"
           "Имитация ректификационной колонны для otbor без оборудования: пишет три\n"
           "датчика DS18B20 (дефлегматор, насадка, куб) так, как их показывает ядро,\n"
           "и открывает свой клапан по трассировке, которую пишет otbor --port trace:ФАЙЛ.\n"
           "Раз в период печатает, что на самом деле в колонне: время, температуры\n"
           "и отобранный объём; в таблицу и в итог пишет ещё крепость и примеси\n"
           "отобранного.\n"
           "\n"
           "  --w1-dir КАТАЛОГ     куда писать датчики; его же дают otbor-logger --w1-dir\n"
           "                       (создаётся, если его нет)\n"
           "  --iio-dir КАТАЛОГ    куда писать барометр bmp280 с давлением колонны;\n"
           "                       его же дают otbor-logger --iio-dir (без параметра\n"
           "                       барометра нет)\n"
           "  --valve-trace ФАЙЛ   трассировка клапана от otbor --port trace:ФАЙЛ;\n"
           "                       читаются только строки, дописанные после запуска\n"
           "  --heater-trace ФАЙЛ  трассировка выхода нагрева от otbor: 1 — нагрев\n"
           "                       разрешён, 0 — выключен; куб греется, только когда\n"
           "                       трассировка его включила (без параметра нагрев\n"
           "                       разрешён всегда)\n"
           "  --truth-csv ФАЙЛ     таблица CSV, строка за период: отобранное за период,\n"
           "                       его крепость и примеси, температуры ступеней\n"
           "  --summary ФАЙЛ       итог прогона, обновляется каждый период: чистое\n"
           "                       тело, головы, хвосты, время до конца тела\n"
           "  --scenario ИМЯ       ход прогона (по умолчанию normal):\n" +
           ScenarioList() +
           "  --flow-file ФАЙЛ     расход воды охлаждения так, как его пишет\n"
           "                       otbor-logger --flow (flow.txt рядом с файлом датчиков)\n"
           "  --flow-line КАТАЛОГ  импульсы датчика расхода на входе линии gpio-sim\n"
           "                       (её каталог sim_gpioN в /sys/devices/platform) для\n"
           "                       otbor-logger --flow\n"
           "  --pulses-per-litre N импульсов датчика расхода на литр (по умолчанию 450,\n"
           "                       как у YF-S201)\n"
           "  --seed N             начальное число случайных помех (по умолчанию 1):\n"
           "                       одно и то же число даёт один и тот же прогон\n"
           "  -h, --help           показать эту справку\n"
           "  -v, --version        показать версию\n"
           "\n"
           "SIGTERM и SIGINT завершают имитацию (код 0); датчики при этом исчезают\n"
           "из каталога.\n";
}

EarlyExit Refusal(const std::string& problem) { return CommandLineRefusal("otbor-sim", problem); }

std::optional<std::uint32_t> ReadSeed(const std::string& text) {
    std::uint32_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seed;
}

}  // namespace

std::variant<SimulationSettings, EarlyExit> ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption w1Directory("w1-dir", QString(), "dir");
    const QCommandLineOption iioDirectory("iio-dir", QString(), "dir");
    const QCommandLineOption valveTrace("valve-trace", QString(), "file");
    const QCommandLineOption heaterTrace("heater-trace", QString(), "file");
    const QCommandLineOption truthCsv("truth-csv", QString(), "file");
    const QCommandLineOption summary("summary", QString(), "file");
    const QCommandLineOption scenario("scenario", QString(), "name");
    const QCommandLineOption seed("seed", QString(), "number");
    const QCommandLineOption flowFile("flow-file", QString(), "file");
    const QCommandLineOption flowLine("flow-line", QString(), "dir");
    const QCommandLineOption pulsesPerLitre("pulses-per-litre", QString(), "number");
    parser.addOptions({w1Directory, iioDirectory, valveTrace, heaterTrace, truthCsv, summary, scenario, seed,
                       flowFile, flowLine, pulsesPerLitre});

    if (auto exit = ParseWithHelpAndVersion(parser, arguments, "otbor-sim", HelpText(), kVersion)) return *exit;
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(ExtraArgumentProblem(parser.positionalArguments().first()));
    }

    SimulationSettings settings;
    if (parser.value(w1Directory).isEmpty()) {
        return Refusal(parser.isSet(w1Directory) ? "пустое имя каталога у --w1-dir"
                                                 : "не задан каталог датчиков (--w1-dir КАТАЛОГ)");
    }
    settings.w1Directory = parser.value(w1Directory).toStdString();
    if (parser.value(valveTrace).isEmpty()) {
        return Refusal(parser.isSet(valveTrace) ? "пустое имя файла у --valve-trace"
                                                : "не задан файл трассировки клапана (--valve-trace ФАЙЛ)");
    }
    settings.valveTrace = parser.value(valveTrace).toStdString();
    for (const auto& [option, file] : {std::pair{&iioDirectory, &settings.iioDirectory}, std::pair{&heaterTrace, &settings.heaterTrace},
                                       std::pair{&truthCsv, &settings.truthCsv}, std::pair{&summary, &settings.summary},
                                       std::pair{&flowFile, &settings.flowFile}, std::pair{&flowLine, &settings.flowLine}}) {
        if (!parser.isSet(*option)) continue;
        if (parser.value(*option).isEmpty()) {
            const bool folder = option == &iioDirectory || option == &flowLine;
            return Refusal((folder ? "пустое имя каталога у --" : "пустое имя файла у --") +
                           option->names().first().toStdString());
        }
        *file = parser.value(*option).toStdString();
    }
    settings.scenario = column::FindScenario(parser.isSet(scenario) ? parser.value(scenario).toStdString() : "normal");
    if (!settings.scenario) {
        std::string names;
        for (const column::Scenario& known : column::Scenarios()) names += (names.empty() ? "" : ", ") + std::string(known.name);
        return Refusal("неизвестный сценарий «" + parser.value(scenario).toStdString() + "» у --scenario; есть " + names);
    }
    if (parser.isSet(seed)) {
        const std::optional<std::uint32_t> parsed = ReadSeed(parser.value(seed).toStdString());
        if (!parsed) {
            return Refusal("непонятное число «" + parser.value(seed).toStdString() +
                           "» у --seed: нужно целое от 0 до " + std::to_string(std::numeric_limits<std::uint32_t>::max()));
        }
        settings.seed = *parsed;
    }
    if (parser.isSet(pulsesPerLitre)) {
        const std::optional<double> pulses = logger::ReadPulsesPerLitre(parser.value(pulsesPerLitre).toStdString());
        if (!pulses) {
            return Refusal("непонятное число импульсов на литр «" + parser.value(pulsesPerLitre).toStdString() +
                           "» у --pulses-per-litre: нужно число больше 0, например 450 или 5880");
        }
        settings.pulsesPerLitre = *pulses;
    }
    return settings;
}

}  // namespace otbor::sim
