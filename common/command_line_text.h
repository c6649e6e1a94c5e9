#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

// What otbor, otbor-logger and otbor-report say about their command lines, in one wording.
namespace otbor {

// What a program is asked to do instead of its work: print a text (help, its version
// or a refusal) and exit with a status.
struct EarlyExit {
    std::string text;
    int status;
};

// The command line as main() gets it, to be read before the application exists, so
// that --help and the refusals need no display.
QStringList ArgumentsOf(int argc, char* argv[]);

// Prints the text, help and version on stdout, a refusal on stderr; returns the status.
int PrintEarlyExit(const EarlyExit& exit);

// `program`'s refusal of its command line: the problem, where to find the help, status 2.
EarlyExit CommandLineRefusal(std::string_view program, const std::string& problem);

// Adds -h/--help and -v/--version, which every program has, and parses `arguments`.
// What the program is asked to do instead of its work — `program`'s refusal of the
// command line, the help text or the version — or nullopt when it goes on reading its own
// options.
std::optional<EarlyExit> ParseWithHelpAndVersion(QCommandLineParser& parser,
                                                 const QStringList& arguments,
                                                 std::string_view program, const std::string& help,
                                                 const std::string& version);

// The problem of an argument that no option takes.
std::string ExtraArgumentProblem(const QString& argument);

// Why QCommandLineParser refused `arguments`, in Russian: the unknown option as the
// operator typed it, the option that lacks its value, or the flag given one.
std::string ParseFailure(const QCommandLineParser& parser, const QStringList& arguments);

// The option `name` (without its dashes) as the command line holds it, without a value
// given after "=": "--bogus" for "--bogus=3"; "-abc" for the letter "b" the parser split
// from "-abc".
std::string OptionAsTyped(const QStringList& arguments, const QString& name);

// The same with the option's value as typed: "--from=7" or "--from 7".
std::string OptionWithValueAsTyped(const QStringList& arguments, const QString& name);

}  // namespace otbor
