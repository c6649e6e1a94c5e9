#include "common/command_line_text.h"

#include <QCommandLineOption>

#include <gtest/gtest.h>

namespace otbor {
namespace {

TEST(CommandLineTextTest, ARefusalNamesTheProgramAndItsHelp) {
    const EarlyExit refusal = CommandLineRefusal("otbor-logger", "пустое имя каталога");
    EXPECT_EQ(refusal.text, "otbor-logger: пустое имя каталога\nСправка: otbor-logger --help\n");
    EXPECT_EQ(refusal.status, 2);
}

// The parser's failure in both of the modes the programs read single-dash words in:
// split into letters (the controller, the report) and as long options (the logger).
TEST(CommandLineTextTest, TheParsersFailureNamesTheOptionAsTyped) {
    const struct {
        QCommandLineParser::SingleDashWordOptionMode mode;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {QCommandLineParser::ParseAsCompactedShortOptions, {"--bogus"}, "неизвестный параметр «--bogus»"},
        {QCommandLineParser::ParseAsCompactedShortOptions, {"--bogus=3"}, "неизвестный параметр «--bogus»"},
        {QCommandLineParser::ParseAsCompactedShortOptions, {"-x"}, "неизвестный параметр «-x»"},
        {QCommandLineParser::ParseAsCompactedShortOptions, {"--dir", "d", "-bogus"}, "неизвестный параметр «-bogus»"},
        {QCommandLineParser::ParseAsCompactedShortOptions, {"-hx"}, "неизвестный параметр «-hx»"},
        {QCommandLineParser::ParseAsLongOptions, {"-bogus=3"}, "неизвестный параметр «-bogus»"},
        {QCommandLineParser::ParseAsLongOptions, {"-x"}, "неизвестный параметр «-x»"},
        {QCommandLineParser::ParseAsLongOptions, {"--dir"}, "после параметра «--dir» нужно значение"},
        {QCommandLineParser::ParseAsCompactedShortOptions, {"--help", "--dir"},
         "после параметра «--dir» нужно значение"},
        {QCommandLineParser::ParseAsCompactedShortOptions, {"--help=yes"}, "параметр «--help» задаётся без значения"},
        {QCommandLineParser::ParseAsCompactedShortOptions, {"--dir", "d", "--help=yes"},
         "параметр «--help» задаётся без значения"},
        {QCommandLineParser::ParseAsLongOptions, {"-h=1"}, "параметр «-h» задаётся без значения"},
    };
    for (const auto& c : cases) {
        QCommandLineParser parser;
        parser.setSingleDashWordOptionMode(c.mode);
        parser.addOptions({QCommandLineOption("dir", QString(), "directory"), QCommandLineOption(QStringList{"h", "help"})});
        const QStringList arguments = QStringList{"program"} + c.arguments;
        ASSERT_FALSE(parser.parse(arguments)) << c.says;
        EXPECT_EQ(ParseFailure(parser, arguments), c.says);
    }
}

TEST(CommandLineTextTest, AnOptionIsQuotedAsTypedWithOrWithoutItsValue) {
    const struct {
        QStringList arguments;
        QString name;
        const char* typed;
        const char* withValue;
    } cases[] = {
        {{"--from=7"}, "from", "--from", "--from=7"},
        {{"--from", "7"}, "from", "--from", "--from 7"},
        {{"--to", "8", "--from"}, "from", "--from", "--from"},
        {{"-from=7"}, "from", "-from", "-from=7"},
        {{"-abc"}, "b", "-abc", "-abc"},
        {{"--", "--from", "7"}, "from", "--from", "--from"},  // an argument, not an option
        {{"--to", "8"}, "from", "--from", "--from"},  // not on the command line
        {{}, "x", "-x", "-x"},
    };
    for (const auto& c : cases) {
        const QStringList arguments = QStringList{"program"} + c.arguments;
        EXPECT_EQ(OptionAsTyped(arguments, c.name), c.typed) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(OptionWithValueAsTyped(arguments, c.name), c.withValue) << c.arguments.join(' ').toStdString();
    }
}

}  // namespace
}  // namespace otbor
