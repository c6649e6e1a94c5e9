/*
 * Turns the program's arguments into a ReportOptions, or into an EarlyExit that the caller gets in
 * its place. The parser first deals with its own outcomes, then the log's path, the output files
 * and the time range are settled in that order. The first problem met ends the work, so a command
 * line with several mistakes reports one of them. Nothing is opened or written here.
 */
#include "report/report_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "controller/home_directory.h"
#include "report/chart_file.h"
#include "storage/state_file.h"

namespace otbor {
namespace {

// Joined from adjacent literals, so OTBOR_VERSION has to be defined as a string literal itself.
constexpr char kVersion[] = "otbor-report " OTBOR_VERSION "\n";

// Written by hand, while the parser's options carry empty descriptions: a new option has to be
// added both here and in ParseReportCommandLine.
constexpr char kHelp[] =
    "Использование: otbor-report [ЖУРНАЛ | --dir КАТАЛОГ] [--csv ФАЙЛ [--csv-for-scripts]]\n"
    "                    [--chart ФАЙЛ] [--from ВРЕМЯ] [--to ВРЕМЯ]\n"
    "Графики и таблица хода отбора по журналу процесса, который пишет otbor.\n"
    "Без --csv и --chart открывается окно с графиком, который следит за журналом.\n"
    "\n"
    "  ЖУРНАЛ          журнал процесса (по умолчанию mylog.log в рабочем каталоге)\n"
    "  --dir КАТАЛОГ   взять mylog.log из каталога, где его ведёт otbor --dir КАТАЛОГ\n"
    "  --csv ФАЙЛ      записать записи журнала таблицей CSV и выйти: поля через «;»,\n"
    "                  числа с запятой — так её открывают LibreOffice Calc и Excel\n"
    "                  с русскими настройками\n"
    "  --csv-for-scripts\n"
    "                  таблица для программ: поля через запятую, числа с точкой\n"
    "  --chart ФАЙЛ    записать график и выйти; формат по расширению:\n"
    "                  .png (1600 × 900, 96 точек на дюйм), .svg, .pdf\n"
    "  --from ВРЕМЯ    начать с этого времени работы (чч:мм:сс, часы могут быть больше 24)\n"
    "  --to ВРЕМЯ      закончить этим временем работы\n"
    "  -h, --help      показать эту справку\n"
    "  -v, --version   показать версию\n"
    "\n"
    "График показывает последний прогон (после сброса статистики или запуска без\n"
    "mytunes.log начинается новый), в котором есть записи за выбранное время;\n"
    "в окне можно выбрать любой прогон и сравнить объёмы двух прогонов.\n"
    "В таблице CSV есть все прогоны, с номером прогона в первом столбце.\n"
    "Если за выбранное время записей нет, файлы не пишутся и статус не 0.\n";

EarlyExit Refusal(const std::string& problem) { return CommandLineRefusal("otbor-report", problem); }

}  // namespace

std::variant<ReportOptions, EarlyExit> ParseReportCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // The last argument names a value, which is what makes an option take one; --csv-for-scripts
    // has none and is a plain switch.
    const QCommandLineOption directory("dir", QString(), "directory");
    const QCommandLineOption csv("csv", QString(), "file");
    const QCommandLineOption csvForScripts("csv-for-scripts");
    const QCommandLineOption chart("chart", QString(), "file");
    const QCommandLineOption from("from", QString(), "time");
    const QCommandLineOption to("to", QString(), "time");
    parser.addOptions({directory, csv, csvForScripts, chart, from, to});

    // Has to come before any look at the parser, which knows positional arguments and set options
    // only once it has parsed.
    if (auto exit = ParseWithHelpAndVersion(parser, arguments, "otbor-report", kHelp, kVersion)) return *exit;

    ReportOptions options;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) return Refusal(ExtraArgumentProblem(positional[1]));
    // Refused even when both name the same log, as the paths are not compared.
    if (!positional.isEmpty() && parser.isSet(directory)) {
        return Refusal("журнал задан дважды: «" + positional[0].toStdString() + "» и «" +
                       OptionWithValueAsTyped(arguments, "dir") + "»");
    }
    if (parser.isSet(directory)) {
        // An empty directory joined to the file name would leave a bare relative path, quietly
        // meaning the working directory.
        if (parser.value(directory).isEmpty()) return Refusal("пустое имя каталога");
        options.log = ExpandHome(parser.value(directory).toStdString()) / kLogFileName;
    } else {
        options.log = positional.isEmpty() ? std::filesystem::path(kLogFileName)
                                           : std::filesystem::path(positional[0].toStdString());
    }
    // Catches an empty positional argument: the list then has one element, so the default name was
    // not taken.
    if (options.log.empty()) return Refusal("пустое имя журнала");

    // An option not given leaves its target untouched, and the checks below rely on that to tell
    // whether a file was asked for.
    for (const auto& [option, target] : {std::pair{&csv, &options.csv}, std::pair{&chart, &options.chart}}) {
        if (!parser.isSet(*option)) continue;
        const QString file = parser.value(*option);
        if (file.isEmpty()) return Refusal("пустое имя файла в «" + OptionWithValueAsTyped(arguments, option->names()[0]) + "»");
        *target = file.toStdString();
    }
    // Follows the loop above because it needs options.csv filled in.
    if (parser.isSet(csvForScripts)) {
        if (!options.csv) return Refusal("«--csv-for-scripts» без «--csv ФАЙЛ»: таблицу некуда писать");
        options.csvForm = CsvForm::Scripts;
    }
    // The extension is tested now, so a bad one is refused before the log is read.
    if (options.chart && !ChartFormatOf(*options.chart)) {
        return Refusal("в «" + OptionWithValueAsTyped(arguments, "chart") +
                       "» непонятный формат графика: нужно расширение .png, .svg или .pdf");
    }

    // The optional is tested, not the number, so a time of zero is accepted as a bound.
    for (const auto& [option, bound] : {std::pair{&from, &options.range.from}, std::pair{&to, &options.range.to}}) {
        if (!parser.isSet(*option)) continue;
        const std::optional<double> seconds = ReadOperatingTime(parser.value(*option).toStdString());
        if (!seconds) {
            return Refusal("в «" + OptionWithValueAsTyped(arguments, option->names()[0]) +
                           "» непонятное время: нужно чч:мм:сс времени работы");
        }
        *bound = *seconds;
    }
    // Equal bounds pass; from 02:00:00 to 01:00:00 compares 7200 with 3600 and is refused.
    if (options.range.from > options.range.to) {
        return Refusal("«" + OptionWithValueAsTyped(arguments, "from") + "» позже, чем «" + OptionWithValueAsTyped(arguments, "to") + "»");
    }
    return options;
}

}  // namespace otbor
