/*
 * Checks how the arguments of otbor-calibrate become one alternative of CalibrateRequest: the
 * guide, a fit, a series of pulses, or an early exit with a status and a text. Parse builds the
 * argument list for each test, which then asks the variant for the alternative it expects and
 * compares the fields. Help and refusals share the EarlyExit type and differ by status, 0 against
 * 2.
 */
#include "calibrate/calibrate_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace otbor {
namespace {

// The program's name goes first, as in the list Qt gives an application, so the tests write only
// what follows it. The literals are decoded as UTF-8.
CalibrateRequest Parse(const std::vector<const char*>& arguments) {
    QStringList list{"otbor-calibrate"};
    for (const char* argument : arguments) list << QString::fromUtf8(argument);
    return ParseCalibrateCommandLine(list);
}

TEST(CalibrateCommandLineTest, NoArgumentsOrADirectoryAloneOpenTheGuide) {
    const auto none = Parse({});
    // Asserted rather than expected: std::get on another alternative would throw instead of giving
    // a readable failure.
    ASSERT_TRUE(std::holds_alternative<GuideRequest>(none));
    EXPECT_EQ(std::get<GuideRequest>(none).directory, std::filesystem::current_path());
    const auto directory = Parse({"--dir", "/x"});
    ASSERT_TRUE(std::holds_alternative<GuideRequest>(directory));
    EXPECT_EQ(std::get<GuideRequest>(directory).directory, "/x");
}

TEST(CalibrateCommandLineTest, AFitTakesEveryPointAsTyped) {
    // One --fit is followed by several points, and --force after them is still read as an option.
    // The points keep the typed order, 375 after 600, and ".5" is read as 0.5.
    const auto request = Parse({"--dir", "/x", "--fit", "150:52.5:1000", "600:97:200", "375:.5:3",
                                "--force"});
    // The pointer looks into request, which therefore has to stay a named variable for as long as
    // fit is used.
    const auto* fit = std::get_if<FitRequest>(&request);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->directory, "/x");
    EXPECT_TRUE(fit->force);
    EXPECT_EQ(fit->points, (std::vector<MeasuredPoint>{{150, 52.5, 1000}, {600, 97, 200},
                                                       {375, 0.5, 3}}));
}

TEST(CalibrateCommandLineTest, PulsesTakeThePortTheOpenTimeAndTheCount) {
    // 10000 is the largest count taken; the refusals below start at 10001.
    const auto request = Parse({"--port", "trace:/t", "--open", "150", "--pulses", "10000"});
    const auto* pulses = std::get_if<PulseRequest>(&request);
    ASSERT_NE(pulses, nullptr);
    EXPECT_EQ(pulses->port.kind, PortKind::kTrace);
    EXPECT_EQ(pulses->openMs, 150);
    EXPECT_EQ(pulses->pulses, 10000);
    EXPECT_EQ(pulses->directory, std::filesystem::current_path());
}

TEST(CalibrateCommandLineTest, RefusalsSayWhat) {
    // The rows stand at the edges of what is accepted: an open time of 0 or 751 and a count of 0
    // or 10001 are refused, and so are a fractional time, a decimal comma in a measurement and a
    // newline after one. The ports io:888 and none are refused for pulses with messages of their
    // own, apart from the one for a port that cannot be understood. A measurement without --fit
    // counts as no action chosen, while a stray word after --show is named as superfluous.
    const struct {
        std::vector<const char*> arguments;
        const char* problem;
    } cases[] = {
        {{"--show", "--remove"}, "нужно ровно одно из"},
        {{"--port", "trace:/t", "--open", "150"}, "нужны все три"},
        {{"--port", "io:888", "--open", "150", "--pulses", "5"}, "порт «io:888» не годится"},
        {{"--port", "none", "--open", "150", "--pulses", "5"}, "с портом none"},
        {{"--port", "bogus", "--open", "150", "--pulses", "5"}, "непонятный порт «bogus»"},
        {{"--port", "trace:/t", "--open", "0", "--pulses", "5"}, "время открытия «0»"},
        {{"--port", "trace:/t", "--open", "751", "--pulses", "5"}, "время открытия «751»"},
        {{"--port", "trace:/t", "--open", "1.5", "--pulses", "5"}, "время открытия «1.5»"},
        {{"--port", "trace:/t", "--open", "150", "--pulses", "10001"}, "число импульсов «10001»"},
        {{"--port", "trace:/t", "--open", "150", "--pulses", "0"}, "число импульсов «0»"},
        {{"--fit", "150:52,5:1000"}, "непонятное измерение «150:52,5:1000»"},
        {{"--fit", "150:52.5"}, "непонятное измерение «150:52.5»"},
        {{"--fit", "150:52.5:1000\n"}, "непонятное измерение «150:52.5:1000\n»"},
        {{"--show", "--force"}, "--force бывает только с --fit"},
        {{"--force"}, "нужно ровно одно из"},
        {{"150:52.5:1000"}, "нужно ровно одно из"},
        {{"--show", "extra"}, "лишний аргумент «extra»"},
        {{"--dir", "", "--show"}, "пустое имя каталога"},
        {{"--bogus"}, "неизвестный параметр «--bogus»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const auto request = Parse(c.arguments);
        const auto* exit = std::get_if<EarlyExit>(&request);
        // A failed assertion leaves the whole test, so the rows after it are not tried.
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->status, 2);
        // Only a fragment is looked for, so the wording around it may change freely.
        EXPECT_NE(exit->text.find(c.problem), std::string::npos) << exit->text;
    }
}

TEST(CalibrateCommandLineTest, HelpIsRussianAndNamesEveryWay) {
    const auto request = Parse({"--help"});
    const auto& exit = std::get<EarlyExit>(request);
    EXPECT_EQ(exit.status, 0);
    // These are matched letter for letter, spaces and placeholders included, so rewording the
    // usage text means changing them too.
    for (const char* part : {"--port ПОРТ --open МС --pulses N", "--fit МС:МЛ:N", "--show",
                             "--remove", "--force", "окно"}) {
        EXPECT_NE(exit.text.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace otbor
