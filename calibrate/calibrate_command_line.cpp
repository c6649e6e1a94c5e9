#include "calibrate/calibrate_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include "controller/home_directory.h"

namespace otbor {
namespace {

constexpr char kProgram[] = "otbor-calibrate";
constexpr char kVersion[] = "otbor-calibrate " OTBOR_VERSION "\n";

constexpr char kHelp[] =
    "Использование:\n"
    "  otbor-calibrate --port ПОРТ --open МС --pulses N [--dir КАТАЛОГ]\n"
    "  otbor-calibrate [--dir КАТАЛОГ] --fit МС:МЛ:N МС:МЛ:N МС:МЛ:N ... [--force]\n"
    "  otbor-calibrate [--dir КАТАЛОГ] --show | --remove\n"
    "  otbor-calibrate [--dir КАТАЛОГ] (окно с подсказками по шагам)\n"
    "Калибровка клапана отбора: сколько он на самом деле отдаёт за импульс.\n"
    "\n"
    "  --port ПОРТ      выход на клапан, как у otbor (ppdev:/dev/parport0, gpio:…,\n"
    "                   serial:…, trace:ФАЙЛ; io: не годится)\n"
    "  --open МС        время открытия каждого импульса, 1…750 мс\n"
    "  --pulses N       сколько импульсов дать, 1…10000, по одному в период 2500 мс\n"
    "  --fit МС:МЛ:N …  рассчитать расход и мёртвое время клапана по измерениям: МЛ —\n"
    "                   объём в мерном цилиндре после N импульсов по МС мс; нужно не\n"
    "                   меньше трёх измерений при двух разных временах открытия;\n"
    "                   калибровка записывается в КАТАЛОГ\n"
    "  --force          принять расход, отличный от стандартного больше чем в 10 раз\n"
    "  --show           показать калибровку КАТАЛОГА\n"
    "  --remove         удалить калибровку: otbor вернётся к стандартному расходу\n"
    "  --dir КАТАЛОГ    каталог otbor (по умолчанию рабочий каталог)\n"
    "  -h, --help       показать эту справку\n"
    "  -v, --version    показать версию\n"
    "\n"
    "Пока otbor работает в КАТАЛОГЕ, импульсы, --fit и --remove не выполняются.\n";

EarlyExit Refusal(const std::string& problem) { return CommandLineRefusal(kProgram, problem); }

// "150:52.5:1000", the volume with "." as its decimal point; nothing after it, not
// even the line feed that "$" would let through.
std::optional<MeasuredPoint> PointOf(const QString& text) {
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\d+):(\\d+(?:\\.\\d*)?|\\.\\d+):(\\d+)")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    bool openOk = false;
    bool pulsesOk = false;
    MeasuredPoint point{match.captured(1).toInt(&openOk), match.captured(2).toDouble(),
                        match.captured(3).toInt(&pulsesOk)};
    if (!openOk || !pulsesOk) return std::nullopt;
    return point;
}

// A whole number within [lowest, highest], or nothing.
std::optional<int> WholeNumberOf(const QString& text, int lowest, int highest) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace

CalibrateRequest ParseCalibrateCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption directory("dir", QString(), "directory");
    const QCommandLineOption port("port", QString(), "port");
    const QCommandLineOption open("open", QString(), "ms");
    const QCommandLineOption pulses("pulses", QString(), "count");
    const QCommandLineOption fit("fit");
    const QCommandLineOption force("force");
    const QCommandLineOption show("show");
    const QCommandLineOption remove("remove");
    parser.addOptions({directory, port, open, pulses, fit, force, show, remove});

    if (auto exit = ParseWithHelpAndVersion(parser, arguments, kProgram, kHelp, kVersion)) return *exit;

    std::filesystem::path dir = std::filesystem::current_path();
    if (parser.isSet(directory)) {
        if (parser.value(directory).isEmpty()) return Refusal("пустое имя каталога");
        dir = std::filesystem::absolute(ExpandHome(parser.value(directory).toStdString()));
    }

    const QStringList positional = parser.positionalArguments();
    const bool pulsing = parser.isSet(port) || parser.isSet(open) || parser.isSet(pulses);
    const int ways = pulsing + parser.isSet(fit) + parser.isSet(show) + parser.isSet(remove);
    if (ways == 0 && positional.isEmpty() && !parser.isSet(force)) return GuideRequest{dir};
    if (ways != 1) {
        return Refusal("нужно ровно одно из: --port с --open и --pulses, --fit, --show, --remove");
    }
    if (parser.isSet(force) && !parser.isSet(fit)) return Refusal("--force бывает только с --fit");
    if (!parser.isSet(fit) && !positional.isEmpty()) {
        return Refusal(ExtraArgumentProblem(positional.first()));
    }

    if (parser.isSet(fit)) {
        FitRequest request{dir, {}, parser.isSet(force)};
        for (const QString& text : positional) {
            const auto point = PointOf(text);
            if (!point) {
                return Refusal("непонятное измерение «" + text.toStdString() +
                               "»: нужно МС:МЛ:N, например 150:52.5:1000");
            }
            request.points.push_back(*point);
        }
        return request;
    }
    if (parser.isSet(show)) return ShowRequest{dir};
    if (parser.isSet(remove)) return RemoveRequest{dir};

    if (!parser.isSet(port) || !parser.isSet(open) || !parser.isSet(pulses)) {
        return Refusal("для импульсов нужны все три: --port, --open и --pulses");
    }
    PulseRequest request{{}, parser.value(port).toStdString(), 0, 0, dir};
    const auto parsed = ParsePortSpec(request.portText);
    if (!parsed) return Refusal("непонятный порт «" + request.portText + "»");
    if (parsed->kind == PortKind::kIoPort) {
        return Refusal("порт «" + request.portText +
                       "» не годится: прямой доступ к порту не защищён от второй программы, "
                       "возьмите ppdev:/dev/parport0");
    }
    if (parsed->kind == PortKind::kNone) return Refusal("с портом none клапан не откроется");
    request.port = *parsed;
    const auto openMs = WholeNumberOf(parser.value(open), 1, kLongestOpenMs);
    if (!openMs) {
        return Refusal("время открытия «" + parser.value(open).toStdString() +
                       "» — нужно целое число от 1 до 750 мс");
    }
    const auto count = WholeNumberOf(parser.value(pulses), 1, kMostPulses);
    if (!count) {
        return Refusal("число импульсов «" + parser.value(pulses).toStdString() +
                       "» — нужно целое число от 1 до 10000");
    }
    request.openMs = *openMs;
    request.pulses = *count;
    return request;
}

}  // namespace otbor
