#include "report/report_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "controller/home_directory.h"
#include "report/chart_file.h"
#include "storage/state_file.h"

namespace otbor {
namespace {

constexpr char kVersion[] = "otbor-report " OTBOR_VERSION "\n";

constexpr char kHelp[] =
    "Использование: otbor-report [ЖУРНАЛ | --dir КАТАЛОГ] [--csv ФАЙЛ] [--chart ФАЙЛ]\n"
    "                    [--from ВРЕМЯ] [--to ВРЕМЯ]\n"
    "Графики и таблица хода отбора по журналу процесса, который пишет otbor.\n"
    "Без --csv и --chart открывается окно с графиком, который следит за журналом.\n"
    "\n"
    "  ЖУРНАЛ          журнал процесса (по умолчанию mylog.log в рабочем каталоге)\n"
    "  --dir КАТАЛОГ   взять mylog.log из каталога, где его ведёт otbor --dir КАТАЛОГ\n"
    "  --csv ФАЙЛ      записать записи журнала таблицей CSV и выйти\n"
    "  --chart ФАЙЛ    записать график и выйти; формат по расширению:\n"
    "                  .png (1600 × 900, 96 точек на дюйм), .svg, .pdf\n"
    "  --from ВРЕМЯ    начать с этого времени работы (чч:мм:сс, часы могут быть больше 24)\n"
    "  --to ВРЕМЯ      закончить этим временем работы\n"
    "  -h, --help      показать эту справку\n"
    "  -v, --version   показать версию\n"
    "\n"
    "График показывает последний прогон (после сброса статистики или запуска без\n"
    "mytunes.log начинается новый), в котором есть записи за выбранное время;\n"
    "в таблице CSV есть все прогоны, с номером прогона в первом столбце.\n";

ReportExit Refusal(const std::string& problem) {
    return {"otbor-report: " + problem + "\nСправка: otbor-report --help\n", 2};
}

// The option's name without its dashes and value.
QString NameOf(const QString& argument) {
    QString name = argument;
    while (name.startsWith('-')) name.remove(0, 1);
    return name.section('=', 0, 0);
}

bool IsOption(const QString& argument) { return argument.startsWith('-') && argument.size() > 1; }

// The option `name` as the command line holds it, with its value: "--from=7", "--from 7".
std::string AsTyped(const QStringList& arguments, const QString& name) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!IsOption(argument) || NameOf(argument) != name) continue;
        if (argument.contains('=') || i + 1 == arguments.size()) return argument.toStdString();
        return (argument + ' ' + arguments[i + 1]).toStdString();
    }
    return "--" + name.toStdString();
}

// Why QCommandLineParser refused the arguments, in Russian.
std::string ParseProblem(const QStringList& arguments, const QCommandLineParser& parser) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        for (const QString& argument : arguments.mid(1)) {
            if (IsOption(argument) && NameOf(argument) == unknown.first())
                return "неизвестный параметр «" + argument.toStdString() + "»";
        }
        return "неизвестный параметр «" + unknown.first().toStdString() + "»";
    }
    return "после параметра «" + arguments.back().toStdString() + "» нужно значение";
}

}  // namespace

std::variant<ReportOptions, ReportExit> ParseReportCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption directory("dir", QString(), "directory");
    const QCommandLineOption csv("csv", QString(), "file");
    const QCommandLineOption chart("chart", QString(), "file");
    const QCommandLineOption from("from", QString(), "time");
    const QCommandLineOption to("to", QString(), "time");
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version(QStringList{"v", "version"});
    parser.addOptions({directory, csv, chart, from, to, help, version});

    if (!parser.parse(arguments)) return Refusal(ParseProblem(arguments, parser));
    if (parser.isSet(help)) return ReportExit{kHelp, 0};
    if (parser.isSet(version)) return ReportExit{kVersion, 0};

    ReportOptions options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) return Refusal("лишний аргумент «" + positional[1].toStdString() + "»");
    if (!positional.isEmpty() && parser.isSet(directory)) {
        return Refusal("журнал задан дважды: «" + positional[0].toStdString() + "» и «" +
                       AsTyped(arguments, "dir") + "»");
    }
    if (parser.isSet(directory)) {
        if (parser.value(directory).isEmpty()) return Refusal("пустое имя каталога");
        options.log = ExpandHome(parser.value(directory).toStdString()) / kLogFileName;
    } else {
        options.log = positional.isEmpty() ? std::filesystem::path(kLogFileName)
                                           : std::filesystem::path(positional[0].toStdString());
    }
    if (options.log.empty()) return Refusal("пустое имя журнала");

    for (const auto& [option, target] : {std::pair{&csv, &options.csv}, std::pair{&chart, &options.chart}}) {
        if (!parser.isSet(*option)) continue;
        const QString file = parser.value(*option);
        if (file.isEmpty()) return Refusal("пустое имя файла в «" + AsTyped(arguments, option->names()[0]) + "»");
        *target = file.toStdString();
    }
    if (options.chart && !ChartFormatOf(*options.chart)) {
        return Refusal("в «" + AsTyped(arguments, "chart") +
                       "» непонятный формат графика: нужно расширение .png, .svg или .pdf");
    }

    for (const auto& [option, bound] : {std::pair{&from, &options.range.from}, std::pair{&to, &options.range.to}}) {
        if (!parser.isSet(*option)) continue;
        const std::optional<double> seconds = ReadOperatingTime(parser.value(*option).toStdString());
        if (!seconds) {
            return Refusal("в «" + AsTyped(arguments, option->names()[0]) +
                           "» непонятное время: нужно чч:мм:сс времени работы");
        }
        *bound = *seconds;
    }
    if (options.range.from > options.range.to) {
        return Refusal("«" + AsTyped(arguments, "from") + "» позже, чем «" + AsTyped(arguments, "to") + "»");
    }
    return options;
}

}  // namespace otbor
