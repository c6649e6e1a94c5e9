#include "common/command_line_text.h"

#include <QCommandLineOption>

#include <cstdio>

namespace otbor {
namespace {

// Whether `argument` (a value after "=" left off) is the option `name`: "--name",
// "-name" or, for a letter, one of the letters of "-abc".
bool IsOptionNamed(const QString& argument, const QString& name) {
    const QString typed = argument.section('=', 0, 0);
    if (typed.startsWith("--")) return typed.mid(2) == name;
    if (!typed.startsWith('-')) return false;
    return typed.mid(1) == name || (name.size() == 1 && typed.mid(1).contains(name));
}

// Where the option `name` stands in `arguments`; options end at "--".
std::optional<qsizetype> IndexOfOption(const QStringList& arguments, const QString& name) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--") break;
        if (IsOptionNamed(arguments[i], name)) return i;
    }
    return std::nullopt;
}

// The option as the parser names it, when the command line does not hold it as typed.
std::string Dashed(const QString& name) { return (name.size() == 1 ? "-" : "--") + name.toStdString(); }

std::string Quoted(const std::string& text) { return "«" + text + "»"; }

}  // namespace

QStringList ArgumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

int PrintEarlyExit(const EarlyExit& exit) {
    std::fputs(exit.text.c_str(), exit.status == 0 ? stdout : stderr);
    return exit.status;
}

EarlyExit CommandLineRefusal(std::string_view program, const std::string& problem) {
    const std::string name(program);
    return {name + ": " + problem + "\nСправка: " + name + " --help\n", 2};
}

std::optional<EarlyExit> ParseWithHelpAndVersion(QCommandLineParser& parser,
                                                 const QStringList& arguments,
                                                 std::string_view program, const std::string& help,
                                                 const std::string& version) {
    const QCommandLineOption helpOption(QStringList{"h", "help"});
    const QCommandLineOption versionOption(QStringList{"v", "version"});
    parser.addOptions({helpOption, versionOption});
    if (!parser.parse(arguments)) return CommandLineRefusal(program, ParseFailure(parser, arguments));
    if (parser.isSet(helpOption)) return EarlyExit{help, 0};
    if (parser.isSet(versionOption)) return EarlyExit{version, 0};
    return std::nullopt;
}

std::string ExtraArgumentProblem(const QString& argument) {
    return "лишний аргумент " + Quoted(argument.toStdString());
}

std::string ParseFailure(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) return "неизвестный параметр " + Quoted(OptionAsTyped(arguments, unknown.first()));
    // A flag given a value ("--realtime=yes"); the parser names it only in its own
    // (untranslated) error text.
    const QString unexpectedValue = QStringLiteral("Unexpected value after '");
    if (parser.errorText().startsWith(unexpectedValue)) {
        const QString option = parser.errorText().mid(unexpectedValue.size()).section('\'', 0, 0);
        return "параметр " + Quoted(option.toStdString()) + " задаётся без значения";
    }
    // Only the last argument can lack its value: any other takes the next one.
    return "после параметра " + Quoted(arguments.last().toStdString()) + " нужно значение";
}

std::string OptionAsTyped(const QStringList& arguments, const QString& name) {
    if (const auto i = IndexOfOption(arguments, name)) return arguments[*i].section('=', 0, 0).toStdString();
    return Dashed(name);
}

std::string OptionWithValueAsTyped(const QStringList& arguments, const QString& name) {
    const auto i = IndexOfOption(arguments, name);
    if (!i) return Dashed(name);
    const QString& argument = arguments[*i];
    if (argument.contains('=') || *i + 1 == arguments.size()) return argument.toStdString();
    return (argument + ' ' + arguments[*i + 1]).toStdString();
}

}  // namespace otbor
