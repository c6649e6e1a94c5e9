#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "controller/home_directory.h"
#include "controller/sensor_file.h"
#include "devices/valve_outputs.h"

namespace otbor {
namespace {

constexpr char kVersion[] = "otbor " OTBOR_VERSION "\n";

constexpr char kHelp[] =
    "Использование: otbor [--dir КАТАЛОГ] [--sensor-file ФАЙЛ] [--port ПОРТ] [--heater ПОРТ]\n"
    "                     [--realtime]\n"
    "ШИМ-управление клапаном отбора ректификационной колонны.\n"
    "\n"
    "  --dir КАТАЛОГ       каталог файлов mytunes.log, mylog.log и 18.WAV (создаётся,\n"
    "                      если его нет; по умолчанию рабочий каталог)\n"
    "  --sensor-file ФАЙЛ  файл датчиков, который пишет регистратор температур\n"
    "                      (по умолчанию ~/111111/temp.txt)\n"
    "  --port ПОРТ         выход на клапан:\n"
    "                        auto                 /dev/parport0, если он есть (по умолчанию)\n"
    "                        ppdev:/dev/parportN  параллельный порт через ppdev\n"
    "                        io:888               прямой доступ к порту (только root, x86)\n"
    "                        gpio:ЧИП:ЛИНИЯ[:active-low]\n"
    "                                             линия GPIO через libgpiod: ЧИП — gpiochip0,\n"
    "                                             /dev/gpiochip0 или метка чипа, ЛИНИЯ — номер\n"
    "                                             (17) или имя (GPIO17)\n"
    "                                             :active-low — клапан открывает низкий уровень\n"
    "                        serial:УСТРОЙСТВО[:dtr|:rts]\n"
    "                                             линия DTR (по умолчанию) или RTS\n"
    "                                             последовательного порта (/dev/ttyUSB0)\n"
    "                        trace:ФАЙЛ           без клапана: каждая запись порта — строка в ФАЙЛ\n"
    "                        none                 ничего не писать\n"
    "  --heater ПОРТ       выход разрешения нагрева (под током — нагрев разрешён,\n"
    "                      без тока — выключен; мощность программа не регулирует):\n"
    "                        none                 нагрев не подключён (по умолчанию)\n"
    "                        gpio:ЧИП:ЛИНИЯ       линия GPIO (нужна подтяжка к земле)\n"
    "                        serial:УСТРОЙСТВО[:dtr|:rts]\n"
    "                                             линия порта; на адаптере клапана —\n"
    "                                             только другая линия\n"
    "                        trace:ФАЙЛ           без нагревателя: строки в ФАЙЛ\n"
    "                      при запуске нагрев выключен; его разрешает оператор в окне\n"
    "                      (см. /usr/share/doc/otbor/docs/ru/heater.md)\n"
    "  --realtime          прежний параметр, ничего не меняет: поток импульсов клапана\n"
    "                      всегда просит приоритет реального времени\n"
    "                      (см. /usr/share/doc/otbor/docs/ru/pulses.md)\n"
    "  -h, --help          показать эту справку\n"
    "  -v, --version       показать версию\n"
    "\n"
    "Без --dir файлы mytunes.log, mylog.log и 18.WAV находятся в рабочем каталоге.\n";

EarlyExit Refusal(const std::string& problem) { return CommandLineRefusal("otbor", problem); }

// A port refused for what it would do, in one line: the port as typed, then why and
// what to do instead.
EarlyExit WordedRefusal(const std::string& typed, const char* why) {
    return {"otbor: «" + typed + "» " + why + "\n", 2};
}

// The kernel drops a serial port's modem lines whenever no program holds the port: when
// the program ends, crashes or has not started yet. A valve that a low line opens is
// then open, and nothing the program does can keep it shut.
constexpr char kSerialActiveLowValve[] =
    "не принимается: ядро опускает линии порта, когда программа завершается "
    "или падает, и клапан, который открывает низкий уровень, тогда открыт; "
    "вероятно, он открыт и сейчас (пока порт никем не занят, линии опущены) — "
    "перекройте его вручную. Подключите клапан так, чтобы опущенная линия его "
    "закрывала (клапан — на нормально разомкнутом контакте реле, вход SSR — между "
    "поднятой линией и землёй, см. /usr/share/doc/otbor/docs/ru/valve.md), и запускайте "
    "без :active-low";

// Both fail the same way: the output holds what it was written when the program dies,
// and other programs and the firmware write it at boot.
constexpr char kParallelHeater[] =
    "не годится для --heater: параллельный порт и прямой доступ к порту "
    "сохраняют записанное после падения программы, а при загрузке компьютера "
    "их линии меняют BIOS и другие программы — нагрев мог бы остаться или "
    "оказаться разрешённым без otbor. Подключите разрешение нагрева к линии GPIO "
    "(gpio:ЧИП:ЛИНИЯ) или к линии DTR/RTS последовательного порта "
    "(serial:УСТРОЙСТВО[:dtr|:rts]), см. /usr/share/doc/otbor/docs/ru/heater.md";

constexpr char kActiveLowHeater[] =
    "не принимается: линия, которую отпускает завершившаяся или упавшая "
    "программа, опускается, и при :active-low опущенная линия разрешала бы "
    "нагрев. Подключите так, чтобы нагрев разрешала поднятая линия (к GPIO — "
    "с подтяжкой к земле), и запускайте без :active-low";

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ignored;
    return a == b || std::filesystem::equivalent(a, b, ignored);
}

// The line's text may differ (a by-id link, a chip's label) and still be the same
// line: a GPIO line is then found busy when it opens, a serial port is compared as a file.
bool SameLine(const PortSpec& heater, const PortSpec& valve) {
    if (heater.kind != valve.kind) return false;
    switch (heater.kind) {
    case PortKind::kGpio:
        return heater.gpioChip == valve.gpioChip && heater.gpioLine == valve.gpioLine;
    case PortKind::kSerial:
        return heater.modemLine == valve.modemLine && SameFile(heater.path, valve.path);
    case PortKind::kTrace: return SameFile(heater.path, valve.path);
    default: return false;
    }
}

std::optional<EarlyExit> HeaterRefusal(const PortSpec& heater, const std::string& heaterText,
                                       const Options& options) {
    if (heater.kind == PortKind::kPpdev || heater.kind == PortKind::kIoPort ||
        heater.kind == PortKind::kAuto) {
        return WordedRefusal(heaterText, kParallelHeater);
    }
    if (heater.activeLow) return WordedRefusal(heaterText, kActiveLowHeater);
    if (SameLine(heater, options.port)) {
        return Refusal("--heater «" + heaterText + "» — та же линия, что у клапана (--port «" +
                       options.portText +
                       "»): разрешение нагрева подключается к линии отдельно от клапана (на "
                       "адаптере клапана — к другой из линий DTR и RTS)");
    }
    return std::nullopt;
}

}  // namespace

std::variant<Options, EarlyExit> ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption directory("dir", QString(), "directory");
    const QCommandLineOption sensorFile("sensor-file", QString(), "file");
    const QCommandLineOption port("port", QString(), "port");
    const QCommandLineOption heater("heater", QString(), "port");
    const QCommandLineOption realtime("realtime");
    parser.addOptions({directory, sensorFile, port, heater, realtime});

    if (auto exit = ParseWithHelpAndVersion(parser, arguments, "otbor", kHelp, kVersion)) return *exit;
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(ExtraArgumentProblem(parser.positionalArguments().first()));
    }

    Options options;
    options.directory = std::filesystem::current_path();
    if (parser.isSet(directory)) {
        if (parser.value(directory).isEmpty()) return Refusal("пустое имя каталога");
        options.directory = std::filesystem::absolute(ExpandHome(parser.value(directory).toStdString()));
    }
    options.sensorFile = DefaultSensorFile();
    if (parser.isSet(sensorFile)) {
        if (parser.value(sensorFile).isEmpty()) return Refusal("пустое имя файла датчиков");
        options.sensorFile = parser.value(sensorFile).toStdString();
    }
    if (parser.isSet(port)) {
        const std::string portText = parser.value(port).toStdString();
        const std::optional<PortSpec> parsed = ParsePortSpec(portText);
        if (!parsed) return Refusal("непонятный порт «" + portText + "»");
        if (parsed->kind == PortKind::kSerial && parsed->activeLow) {
            return WordedRefusal(portText, kSerialActiveLowValve);
        }
        options.port = *parsed;
        options.portText = portText;
    }
    if (parser.isSet(heater)) {
        const std::string heaterText = parser.value(heater).toStdString();
        const std::optional<PortSpec> parsed = ParsePortSpec(heaterText);
        if (!parsed) return Refusal("непонятный выход нагрева «" + heaterText + "»");
        if (auto refusal = HeaterRefusal(*parsed, heaterText, options)) return *refusal;
        options.heater = *parsed;
        options.heaterText = heaterText;
    }
    return options;
}

}  // namespace otbor
