#include "sim/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <charconv>
#include <limits>
#include <memory>

#include "column/named.h"
#include "logger/flow_sensor.h"
#include "sim/column_options.h"

namespace otbor::sim {
namespace {

constexpr char kVersion[] = "otbor-sim " OTBOR_VERSION "\n";
constexpr std::size_t kOptionColumn = 23;  // where an option's description starts
constexpr std::size_t kHelpColumn = 25;    // where a named item's does, under its name

// A description's further lines indented to `column`.
std::string Indented(const std::string& text, std::size_t column = kHelpColumn) {
    const std::string indent(column, ' ');
    std::string lines = text;
    for (std::size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; at += indent.size() + 1) {
        lines.insert(at + 1, indent);
    }
    return lines;
}

// Each name, then its description's lines under it, indented.
template <typename Items>
std::string NamedList(const Items& items) {
    std::string list;
    for (const auto& item : items) {
        list += std::string(kHelpColumn - 2, ' ') + item.name + ":\n";
        list += std::string(kHelpColumn, ' ') + Indented(item.description) + "\n";
    }
    return list;
}

// "  --watts ВТ           мощность…", the description's further lines under it.
std::string ColumnOptionsHelp() {
    std::string help;
    for (const ColumnOption& option : ColumnOptions()) {
        std::string head = std::string("  --") + option.name + " " + option.valueName;
        std::size_t letters = 0;
        for (const char c : head) letters += (c & 0xC0) != 0x80;
        head += letters + 1 < kOptionColumn ? std::string(kOptionColumn - letters, ' ') : "\n" + std::string(kOptionColumn, ' ');
        help += head + Indented(option.help, kOptionColumn) + "\n";
    }
    return help;
}

std::string HelpText() {
    return "Использование:\n"
           "  otbor-sim --w1-dir КАТАЛОГ --valve-trace ФАЙЛ [--iio-dir КАТАЛОГ]\n"
           "            [--heater-trace ФАЙЛ] [--truth-csv ФАЙЛ] [--summary ФАЙЛ]\n"
           "            [--log ФАЙЛ] [--flow-file ФАЙЛ] [--flow-line КАТАЛОГ]\n"
           "            [--pulses-per-litre N] [колонна]\n"
           "  otbor-sim --closed-loop [--program] [--dir КАТАЛОГ] [--summary-json ФАЙЛ]\n"
           "            [колонна]\n"
           "  otbor-sim --program-settings КАТАЛОГ [колонна]\n"
           "колонна: [--scenario ИМЯ] [--variant ИМЯ] [--column ФАЙЛ] [--seed N]\n"
           "         и настройки колонны ниже\n"
           "Имитация ректификационной колонны для otbor без оборудования: пишет три\n"
           "датчика DS18B20 (дефлегматор, насадка, куб) так, как их показывает ядро,\n"
           "и открывает свой клапан по трассировке, которую пишет otbor --port trace:ФАЙЛ.\n"
           "Раз в период печатает, что на самом деле в колонне: время, температуры\n"
           "и отобранный объём; в таблицу и в итог пишет ещё крепость и примеси\n"
           "каждой банки.\n"
           "С --closed-loop прогоняет сам закон otbor (с --program — его программу\n"
           "прогона) на этой колонне по ложным часам до конца отбора за секунды\n"
           "и печатает итог: банки, чистое тело, этапы и фронт постоянного отбора\n"
           "той же колонны.\n"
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
           "                       его крепость и примеси, банка, температуры ступеней\n"
           "  --summary ФАЙЛ       итог прогона, обновляется каждый период: банки,\n"
           "                       чистое тело, головы, хвосты, время до конца тела\n"
           "  --log ФАЙЛ           журнал otbor (mylog.log): этапы «Головы», «Тело»,\n"
           "                       «Хвосты» ставят под клапан новую банку (без\n"
           "                       параметра всё в одну банку)\n"
           "  --flow-file ФАЙЛ     расход воды охлаждения так, как его пишет\n"
           "                       otbor-logger --flow (flow.txt рядом с файлом датчиков)\n"
           "  --flow-line КАТАЛОГ  импульсы датчика расхода на входе линии gpio-sim\n"
           "                       (её каталог sim_gpioN в /sys/devices/platform) для\n"
           "                       otbor-logger --flow\n"
           "  --pulses-per-litre N импульсов датчика расхода на литр (по умолчанию 450,\n"
           "                       как у YF-S201)\n"
           "  --closed-loop        прогнать закон otbor на колонне по ложным часам\n"
           "  --program            с --closed-loop: вести отбор программой прогона otbor\n"
           "                       с прогрева до конца, с её настройками из settings.txt\n"
           "                       каталога --dir (без него — по умолчанию, с загрузкой\n"
           "                       этой колонны); смена ёмкости подтверждается сразу\n"
           "  --dir КАТАЛОГ        с --closed-loop: уставки и настройки otbor из его\n"
           "                       каталога (mytunes.log, settings.txt, калибровка\n"
           "                       клапана); без параметра — по умолчанию\n"
           "  --summary-json ФАЙЛ  с --closed-loop: итог ещё и в JSON\n"
           "  --program-settings КАТАЛОГ\n"
           "                       записать в settings.txt каталога otbor настройки\n"
           "                       программы прогона для этой колонны (её загрузку,\n"
           "                       а для загрузки меньше 10 л — скорости демонстрации)\n"
           "                       и выйти; settings.txt, который уже есть, остаётся\n"
           "                       как был\n"
           "  --scenario ИМЯ       ход прогона (по умолчанию normal):\n" +
           NamedList(column::Scenarios()) +
           "  --variant ИМЯ        колонна (по умолчанию default):\n" + NamedList(column::Variants()) +
           "  --column ФАЙЛ        настройки колонны из файла, строка «имя=значение»\n"
           "                       с именами параметров ниже (без «--»)\n" +
           ColumnOptionsHelp() +
           "  --seed N             начальное число случайных помех (по умолчанию 1):\n"
           "                       одно и то же число даёт один и тот же прогон\n"
           "  -h, --help           показать эту справку\n"
           "  -v, --version        показать версию\n"
           "\n"
           "Порядок: сценарий, вариант, файл колонны, параметры колонны.\n"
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

std::variant<SimulationSettings, ClosedLoopSettings, ProgramSettingsWrite, EarlyExit> ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption w1Directory("w1-dir", QString(), "dir");
    const QCommandLineOption iioDirectory("iio-dir", QString(), "dir");
    const QCommandLineOption valveTrace("valve-trace", QString(), "file");
    const QCommandLineOption heaterTrace("heater-trace", QString(), "file");
    const QCommandLineOption truthCsv("truth-csv", QString(), "file");
    const QCommandLineOption summary("summary", QString(), "file");
    const QCommandLineOption log("log", QString(), "file");
    const QCommandLineOption closedLoop("closed-loop");
    const QCommandLineOption program("program");
    const QCommandLineOption directory("dir", QString(), "dir");
    const QCommandLineOption summaryJson("summary-json", QString(), "file");
    const QCommandLineOption programSettings("program-settings", QString(), "dir");
    const QCommandLineOption scenario("scenario", QString(), "name");
    const QCommandLineOption variant("variant", QString(), "name");
    const QCommandLineOption columnFile("column", QString(), "file");
    const QCommandLineOption seed("seed", QString(), "number");
    const QCommandLineOption flowFile("flow-file", QString(), "file");
    const QCommandLineOption flowLine("flow-line", QString(), "dir");
    const QCommandLineOption pulsesPerLitre("pulses-per-litre", QString(), "number");
    parser.addOptions({w1Directory, iioDirectory, valveTrace, heaterTrace, truthCsv, summary, log, closedLoop, program,
                       directory, summaryJson, programSettings, scenario, variant, columnFile, seed, flowFile, flowLine, pulsesPerLitre});
    std::vector<std::unique_ptr<QCommandLineOption>> columnOptions;
    for (const ColumnOption& option : ColumnOptions()) {
        columnOptions.push_back(std::make_unique<QCommandLineOption>(QString(option.name), QString(), "value"));
        parser.addOption(*columnOptions.back());
    }

    if (auto exit = ParseWithHelpAndVersion(parser, arguments, "otbor-sim", HelpText(), kVersion)) return *exit;
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(ExtraArgumentProblem(parser.positionalArguments().first()));
    }

    SimulatedColumn common;
    common.scenario = column::FindScenario(parser.isSet(scenario) ? parser.value(scenario).toStdString() : "normal");
    if (!common.scenario) {
        return Refusal("неизвестный сценарий «" + parser.value(scenario).toStdString() + "» у --scenario; есть " +
                       column::NamesOf(column::Scenarios()));
    }
    common.variant = column::FindVariant(parser.isSet(variant) ? parser.value(variant).toStdString() : "default");
    if (!common.variant) {
        return Refusal("неизвестный вариант «" + parser.value(variant).toStdString() + "» у --variant; есть " +
                       column::NamesOf(column::Variants()));
    }
    common.column = common.scenario->column;
    common.variant->apply(common.column);
    if (parser.isSet(columnFile)) {
        if (const std::optional<std::string> problem = ApplyColumnFile(common.column, parser.value(columnFile).toStdString())) {
            return Refusal(*problem);
        }
    }
    for (const auto& option : columnOptions) {
        if (!parser.isSet(*option)) continue;
        const std::string name = option->names().first().toStdString();
        if (const std::optional<std::string> problem =
                ApplyColumnOption(common.column, name, parser.value(*option).toStdString())) {
            return Refusal(*problem);
        }
    }
    if (const std::optional<std::string> problem = ColumnProblem(common.column)) return Refusal(*problem);
    if (parser.isSet(seed)) {
        const std::optional<std::uint32_t> parsed = ReadSeed(parser.value(seed).toStdString());
        if (!parsed) {
            return Refusal("непонятное число «" + parser.value(seed).toStdString() +
                           "» у --seed: нужно целое от 0 до " + std::to_string(std::numeric_limits<std::uint32_t>::max()));
        }
        common.seed = *parsed;
    }

    const auto emptyName = [&](const QCommandLineOption& option) -> std::optional<EarlyExit> {
        if (!parser.isSet(option) || !parser.value(option).isEmpty()) return std::nullopt;
        const bool folder = &option == &w1Directory || &option == &iioDirectory || &option == &directory ||
                            &option == &flowLine || &option == &programSettings;
        return Refusal(std::string(folder ? "пустое имя каталога у --" : "пустое имя файла у --") +
                       option.names().first().toStdString());
    };
    const std::vector<const QCommandLineOption*> realTime = {&w1Directory, &iioDirectory, &valveTrace, &heaterTrace,
                                                             &truthCsv,    &summary,      &log,
                                                             &flowFile,    &flowLine,     &pulsesPerLitre};
    const std::vector<const QCommandLineOption*> loop = {&directory, &summaryJson};

    if (parser.isSet(programSettings)) {
        std::vector<const QCommandLineOption*> others = realTime;
        others.insert(others.end(), {&closedLoop, &program, &directory, &summaryJson});
        for (const QCommandLineOption* option : others) {
            if (parser.isSet(*option)) return Refusal("--" + option->names().first().toStdString() + " не для --program-settings");
        }
        if (auto refusal = emptyName(programSettings)) return *refusal;
        return ProgramSettingsWrite{parser.value(programSettings).toStdString(), common.column};
    }
    if (parser.isSet(closedLoop)) {
        for (const QCommandLineOption* option : realTime) {
            if (parser.isSet(*option)) return Refusal("--" + option->names().first().toStdString() + " не для --closed-loop");
        }
        for (const QCommandLineOption* option : loop) {
            if (auto refusal = emptyName(*option)) return *refusal;
        }
        ClosedLoopSettings settings;
        static_cast<SimulatedColumn&>(settings) = common;
        settings.program = parser.isSet(program);
        if (parser.isSet(directory)) settings.directory = parser.value(directory).toStdString();
        if (parser.isSet(summaryJson)) settings.summaryJson = parser.value(summaryJson).toStdString();
        return settings;
    }
    for (const QCommandLineOption* option : {&directory, &summaryJson, &program}) {
        if (parser.isSet(*option)) return Refusal("--" + option->names().first().toStdString() + " только с --closed-loop");
    }
    if (parser.value(w1Directory).isEmpty()) {
        return Refusal(parser.isSet(w1Directory) ? "пустое имя каталога у --w1-dir"
                                                 : "не задан каталог датчиков (--w1-dir КАТАЛОГ)");
    }
    if (parser.value(valveTrace).isEmpty()) {
        return Refusal(parser.isSet(valveTrace) ? "пустое имя файла у --valve-trace"
                                                : "не задан файл трассировки клапана (--valve-trace ФАЙЛ)");
    }
    SimulationSettings settings;
    settings.w1Directory = parser.value(w1Directory).toStdString();
    settings.valveTrace = parser.value(valveTrace).toStdString();
    for (const auto& [option, file] :
         {std::pair{&iioDirectory, &settings.iioDirectory}, std::pair{&heaterTrace, &settings.heaterTrace},
          std::pair{&truthCsv, &settings.truthCsv}, std::pair{&summary, &settings.summary}, std::pair{&log, &settings.log},
          std::pair{&flowFile, &settings.flowFile}, std::pair{&flowLine, &settings.flowLine}}) {
        if (auto refusal = emptyName(*option)) return *refusal;
        if (parser.isSet(*option)) *file = parser.value(*option).toStdString();
    }
    static_cast<SimulatedColumn&>(settings) = common;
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
