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
    "Использование: otbor [--dir КАТАЛОГ] [--sensor-file ФАЙЛ] [--port ПОРТ] [--realtime]\n"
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
    "                        serial:УСТРОЙСТВО[:dtr|:rts][:active-low]\n"
    "                                             линия DTR (по умолчанию) или RTS\n"
    "                                             последовательного порта (/dev/ttyUSB0)\n"
    "                                             :active-low — клапан открывает низкий уровень\n"
    "                        trace:ФАЙЛ           без клапана: каждая запись порта — строка в ФАЙЛ\n"
    "                        none                 ничего не писать\n"
    "  --realtime          прежний параметр, ничего не меняет: поток импульсов клапана\n"
    "                      всегда просит приоритет реального времени (см. README,\n"
    "                      «Точные импульсы»)\n"
    "  -h, --help          показать эту справку\n"
    "  -v, --version       показать версию\n"
    "\n"
    "Без --dir файлы mytunes.log, mylog.log и 18.WAV находятся в рабочем каталоге.\n";

EarlyExit Refusal(const std::string& problem) { return CommandLineRefusal("otbor", problem); }

}  // namespace

std::variant<Options, EarlyExit> ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption directory("dir", QString(), "directory");
    const QCommandLineOption sensorFile("sensor-file", QString(), "file");
    const QCommandLineOption port("port", QString(), "port");
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    const QCommandLineOption realtime("realtime");
    parser.addOptions({directory, sensorFile, port, help, version, realtime});

    if (!parser.parse(arguments)) return Refusal(ParseFailure(parser, arguments));
    if (parser.isSet(help)) return EarlyExit{kHelp, 0};
    if (parser.isSet(version)) return EarlyExit{kVersion, 0};
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal("лишний аргумент «" + parser.positionalArguments().first().toStdString() + "»");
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
        options.port = *parsed;
        options.portText = portText;
    }
    return options;
}

}  // namespace otbor
