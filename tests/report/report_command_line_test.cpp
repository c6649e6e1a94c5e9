/*
 * Feeds argument lists to the report's command line parser and checks which of two results comes
 * back: options to run with, or an early exit carrying a status and a text. Accepted lines are
 * checked field by field, defaults included. Refused ones must end with status 2 and quote the
 * offending argument, while a request for help ends with status 0.
 */
#include "report/report_command_line.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

std::variant<ReportOptions, EarlyExit> Parse(QStringList arguments) {
    // The parser takes the whole argument list, program name first, so the cases can leave the
    // name out.
    arguments.prepend("otbor-report");
    return ParseReportCommandLine(arguments);
}

TEST(ReportCommandLineTest, Options) {
    const auto bare = Parse({});
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(bare));
    EXPECT_EQ(std::get<ReportOptions>(bare).log, "mylog.log");
    EXPECT_FALSE(std::get<ReportOptions>(bare).WritesFiles());

    // Mixes both spellings, a value after a space and after "=", with an upper-case file
    // extension. Hours may pass 24: 26:30:00 is 26.5 * 3600 = 95400 seconds.
    const auto full = Parse({"run/mylog.log", "--csv", "отбор.csv", "--chart=отбор.SVG",
                             "--from", "1:00:00", "--to=26:30:00"});
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(full));
    const ReportOptions& options = std::get<ReportOptions>(full);
    EXPECT_EQ(options.log, "run/mylog.log");
    EXPECT_EQ(options.csv, "отбор.csv");
    EXPECT_EQ(options.chart, "отбор.SVG");
    EXPECT_DOUBLE_EQ(options.range.from, 3600);
    EXPECT_DOUBLE_EQ(options.range.to, 26.5 * 3600);
    EXPECT_TRUE(options.WritesFiles());
    EXPECT_EQ(options.csvForm, CsvForm::Russian);

    const auto forScripts = Parse({"--csv", "отбор.csv", "--csv-for-scripts"});
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(forScripts));
    EXPECT_EQ(std::get<ReportOptions>(forScripts).csvForm, CsvForm::Scripts);

    // The directory is put before the default log name.
    const auto inDirectory = Parse({"--dir", "/srv/column"});
    ASSERT_TRUE(std::holds_alternative<ReportOptions>(inDirectory));
    EXPECT_EQ(std::get<ReportOptions>(inDirectory).log, "/srv/column/mylog.log");
}

TEST(ReportCommandLineTest, RefusalsQuoteWhatWasTyped) {
    const struct {
        QStringList arguments;
        // Null marks a line that must be accepted; otherwise this is text the refusal has to
        // contain, spelled with the space or "=" as typed.
        const char* quoted;
    } cases[] = {
        {{"--chrt=a.png"}, "«--chrt»"},
        {{"--from", "7:xx"}, "«--from 7:xx»"},
        {{"--to=99"}, nullptr},  // 99 hours is a time
        {{"--to=7:61"}, "«--to=7:61»"},
        {{"--chart", "a.gif"}, "«--chart a.gif»"},
        {{"--csv="}, "«--csv=»"},
        {{"--csv"}, "«--csv»"},
        {{"--from", "2:00:00", "--to", "1:00:00"}, "«--from 2:00:00» позже, чем «--to 1:00:00»"},
        {{"a.log", "b.log"}, "«b.log»"},
        {{"a.log", "--dir", "/srv"}, "«a.log» и «--dir /srv»"},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        const std::string shown = c.arguments.join(' ').toStdString();
        // Must come before the search below, since find() can't take a null pointer.
        if (!c.quoted) {
            EXPECT_TRUE(std::holds_alternative<ReportOptions>(parsed)) << shown;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << shown;
        const EarlyExit& exit = std::get<EarlyExit>(parsed);
        EXPECT_EQ(exit.status, 2) << shown;
        EXPECT_NE(exit.text.find(c.quoted), std::string::npos) << shown << ": " << exit.text;
        // rfind from position 0 matches only at the start, so the message must begin with the
        // program's name.
        EXPECT_EQ(exit.text.rfind("otbor-report: ", 0), 0u) << exit.text;
    }
}

TEST(ReportCommandLineTest, HelpIsRussian) {
    const auto parsed = Parse({"--help"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    EXPECT_EQ(std::get<EarlyExit>(parsed).status, 0);
    EXPECT_NE(std::get<EarlyExit>(parsed).text.find("Использование: otbor-report"), std::string::npos);
}

}  // namespace
}  // namespace otbor
