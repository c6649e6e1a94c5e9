/*
 * Feeds argument lists to the command-line parser and checks which half of its result comes back:
 * Options for a run, or an EarlyExit holding an exit status and the text to print. In the cases
 * here, help and version leave with status 0, a refused argument with status 2 and a Russian
 * message. The list passes through a helper that puts the program name in front, so a case holds
 * only what the user types. Expected paths depend on two pieces of process state, the working
 * directory and HOME; a scoped object pins the latter.
 */
#include "app/command_line.h"

#include "controller/sensor_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace otbor {
namespace {

// Sets $HOME for the life of the object.
class ScopedHome {
public:
    // The old value is copied into a string before setenv runs, since setenv may invalidate the
    // pointer getenv returned.
    explicit ScopedHome(const char* home) {
        if (const char* old = std::getenv("HOME")) previous_ = old;
        setenv("HOME", home, 1);
    }
    // Runs also when a failed ASSERT returns from the test early, so later tests in the process
    // see the HOME they would have had.
    ~ScopedHome() {
        if (previous_) {
            setenv("HOME", previous_->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    // Empty when HOME was not set at all, which differs from HOME set to "": the first is unset
    // again, the second is restored as an empty string.
    std::optional<std::string> previous_;
};

// Takes the list by value because it adds to it: {"--port", "none"} reaches the parser as otbor,
// --port, none, in the layout of argv.
std::variant<Options, EarlyExit> Parse(QStringList arguments) {
    arguments.prepend("otbor");
    return ParseCommandLine(arguments);
}

TEST(CommandLineTest, WithoutOptionsTheDefaultsHold) {
    const auto parsed = Parse({});
    // Must be an ASSERT: std::get on the other alternative throws, so the test has to stop here
    // when the parser refuses.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.sensorFile, DefaultSensorFile());
    // The comparison with DefaultSensorFile() would hold for whatever that function returns; these
    // two checks pin the end of the path to 111111/temp.txt.
    EXPECT_EQ(options.sensorFile.filename(), "temp.txt");
    EXPECT_EQ(options.sensorFile.parent_path().filename(), "111111");
    EXPECT_EQ(options.port.kind, PortKind::kAuto);
}

TEST(CommandLineTest, SensorFileAndPort) {
    // Covers both ways to give a value, as the next argument and after "=". The port text splits
    // after its kind: "trace" selects kTrace and the rest is the path.
    const auto parsed = Parse({"--sensor-file", "/tmp/t.txt", "--port=trace:/tmp/trace.txt"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.sensorFile, "/tmp/t.txt");
    EXPECT_EQ(options.port.kind, PortKind::kTrace);
    EXPECT_EQ(options.port.path, "/tmp/trace.txt");
}

// Scripts and units of older versions pass --realtime; the precise pulses need it no more.
TEST(CommandLineTest, RealtimeIsStillAccepted) {
    const auto parsed = Parse({"--port", "none", "--realtime"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    EXPECT_EQ(std::get<Options>(parsed).port.kind, PortKind::kNone);
    EXPECT_NE(std::get<EarlyExit>(Parse({"--help"})).text.find("--realtime"), std::string::npos);

    const auto withValue = Parse({"--realtime=yes"});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(withValue));
    EXPECT_EQ(std::get<EarlyExit>(withValue).status, 2);
    // Compares the whole text, so the program prefix, the message, the help hint and both line
    // ends are all fixed.
    EXPECT_EQ(std::get<EarlyExit>(withValue).text,
              "otbor: параметр «--realtime» задаётся без значения\nСправка: otbor --help\n");
}

TEST(CommandLineTest, TheDirectoryIsTheWorkingOneUnlessGivenAndTildeIsHome) {
    // With HOME fixed, the expected tilde paths can be written as constants.
    const ScopedHome home("/home/operator");
    const struct {
        // A tilde stands for home only at the start: "~/otbor" becomes /home/operator/otbor, while
        // "a~/b" stays a plain relative name. Relative names are resolved against the working
        // directory, so the result is absolute.
        QStringList arguments;
        std::filesystem::path directory;
    } cases[] = {
        {{}, std::filesystem::current_path()},
        {{"--dir", "/srv/column"}, "/srv/column"},
        {{"--dir", "~/otbor"}, "/home/operator/otbor"},
        {{"--dir=~"}, "/home/operator"},
        {{"--dir", "data"}, std::filesystem::current_path() / "data"},
        {{"--dir", "a~/b"}, std::filesystem::current_path() / "a~/b"},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(std::get<Options>(parsed).directory, c.directory);
    }
}

TEST(CommandLineTest, HelpAndVersionExitAtOnce) {
    for (const char* option : {"--help", "-h", "--version", "-v"}) {
        const auto parsed = Parse({option});
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << option;
        EXPECT_EQ(std::get<EarlyExit>(parsed).status, 0) << option;
        EXPECT_FALSE(std::get<EarlyExit>(parsed).text.empty()) << option;
    }
    EXPECT_NE(std::get<EarlyExit>(Parse({"--help"})).text.find("--port"), std::string::npos);
}

TEST(CommandLineTest, MistakesAreRefusedInRussian) {
    const struct {
        QStringList arguments;
        // A fragment looked for anywhere in the message. For "--bogus=3" it shows that the option
        // is named without its value, and for "-bogus" that the word is reported whole, not as
        // single letters. A serial port with no line named counts as :dtr, hence the clash with a
        // heater on :dtr; the clash is found in either order of the two options.
        const char* says;
    } cases[] = {
        {{"--bogus"}, "неизвестный параметр «--bogus»\n"},
        {{"--bogus=3"}, "неизвестный параметр «--bogus»\n"},
        {{"-x"}, "неизвестный параметр «-x»\n"},
        {{"--port", "none", "-bogus"}, "неизвестный параметр «-bogus»\n"},
        {{"--port"}, "после параметра «--port» нужно значение"},
        {{"--sensor-file"}, "после параметра «--sensor-file» нужно значение"},
        {{"--port", "none", "--sensor-file"}, "после параметра «--sensor-file» нужно значение"},
        {{"--port", "lpt1"}, "непонятный порт «lpt1»"},
        {{"--sensor-file", ""}, "пустое имя файла датчиков"},
        {{"--dir", ""}, "пустое имя каталога"},
        {{"extra"}, "лишний аргумент «extra»"},
        // A heater output that could permit heating without the program, or on the
        // valve's own line.
        {{"--heater", "ppdev:/dev/parport0"}, "«ppdev:/dev/parport0» не годится для --heater"},
        {{"--heater", "io:0x378"}, "«io:0x378» не годится для --heater"},
        {{"--heater", "auto"}, "«auto» не годится для --heater"},
        {{"--heater", "gpio:gpiochip0:17:active-low"}, "при :active-low опущенная линия"},
        {{"--heater", "serial:/dev/ttyUSB0:active-low"}, "при :active-low опущенная линия"},
        {{"--heater", "lpt1"}, "непонятный выход нагрева «lpt1»"},
        {{"--heater"}, "после параметра «--heater» нужно значение"},
        {{"--port", "gpio:gpiochip0:17", "--heater", "gpio:gpiochip0:17"},
         "--heater «gpio:gpiochip0:17» — та же линия, что у клапана (--port «gpio:gpiochip0:17»)"},
        {{"--port", "serial:/dev/ttyUSB0", "--heater", "serial:/dev/ttyUSB0:dtr"},
         "та же линия, что у клапана"},
        {{"--heater", "serial:/dev/ttyUSB0:rts", "--port", "serial:/dev/ttyUSB0:rts"},
         "та же линия, что у клапана"},
        {{"--port", "trace:/tmp/t.txt", "--heater", "trace:/tmp/t.txt"}, "та же линия, что у клапана"},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        // An accepted case ends the whole test here, leaving the later rows unchecked; a wrong
        // status or text lets the loop go on.
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << c.says;
        const EarlyExit& exit = std::get<EarlyExit>(parsed);
        EXPECT_EQ(exit.status, 2) << c.says;
        EXPECT_NE(exit.text.find(c.says), std::string::npos) << exit.text;
    }
}

// The kernel drops the modem lines of a port nobody holds, so a serial valve that a low
// line opens would be open whenever the program is not running; a GPIO line keeps its level.
TEST(CommandLineTest, OnlyASerialValveOpenedByALowLineIsRefused) {
    // One port leaves the modem line to the default and one names it, so the refusal is shown not
    // to depend on which line is used.
    for (const char* port : {"serial:/dev/ttyUSB0:active-low", "serial:/dev/ttyS0:rts:active-low"}) {
        const auto parsed = Parse({"--port", port});
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed)) << port;
        const EarlyExit& exit = std::get<EarlyExit>(parsed);
        EXPECT_EQ(exit.status, 2) << port;
        EXPECT_TRUE(exit.text.starts_with(std::string("otbor: «") + port + "» не принимается: "))
            << exit.text;
        EXPECT_NE(exit.text.find("перекройте его вручную"), std::string::npos) << exit.text;
        EXPECT_NE(exit.text.find("запускайте без :active-low"), std::string::npos) << exit.text;
        // The first line break is also the last character, so no help hint follows. An empty text
        // would pass this too, as both sides would equal npos, but the searches above rule that
        // out.
        EXPECT_EQ(exit.text.find('\n'), exit.text.size() - 1) << "one line: " << exit.text;
    }
    const auto gpio = Parse({"--port", "gpio:gpiochip0:17:active-low"});
    ASSERT_TRUE(std::holds_alternative<Options>(gpio));
    EXPECT_TRUE(std::get<Options>(gpio).port.activeLow);
    const auto serial = Parse({"--port", "serial:/dev/ttyUSB0:rts"});
    ASSERT_TRUE(std::holds_alternative<Options>(serial));
    EXPECT_EQ(std::get<Options>(serial).port.modemLine, ModemLine::kRts);
    // The help must not offer the form that is refused above.
    EXPECT_EQ(std::get<EarlyExit>(Parse({"--help"})).text.find("serial:УСТРОЙСТВО[:dtr|:rts][:active-low]"),
              std::string::npos);
}

// A heater permit must drop when the program ends or the computer restarts: what
// cannot promise that is refused, and told what to use instead, in one line.
TEST(CommandLineTest, AHeaterOnAParallelPortIsRefusedWithWhatToUseInstead) {
    // If the parser accepted this port, std::get would throw and the test would fail.
    const auto ppdev = std::get<EarlyExit>(Parse({"--heater", "ppdev:/dev/parport0"}));
    EXPECT_NE(ppdev.text.find("gpio:ЧИП:ЛИНИЯ"), std::string::npos) << "what to use instead";
    EXPECT_EQ(ppdev.text.find('\n'), ppdev.text.size() - 1) << "one line: " << ppdev.text;
}

TEST(CommandLineTest, TheHeaterIsNoneUnlessGivenAndMayShareTheValvesAdapterOnTheOtherLine) {
    // Unlike the valve's port, which defaults to kAuto, a heater output has to be asked for.
    EXPECT_EQ(std::get<Options>(Parse({})).heater.kind, PortKind::kNone);
    const struct {
        QStringList arguments;
        // Sharing a device is allowed as long as the lines differ: 17 and 18 on one GPIO chip, or
        // DTR, the valve's default, beside RTS on one serial adapter.
        PortKind kind;
    } cases[] = {
        {{"--heater", "none"}, PortKind::kNone},
        {{"--heater", "gpio:gpiochip0:18"}, PortKind::kGpio},
        {{"--port", "gpio:gpiochip0:17", "--heater", "gpio:gpiochip0:18"}, PortKind::kGpio},
        {{"--port", "serial:/dev/ttyUSB0", "--heater", "serial:/dev/ttyUSB0:rts"}, PortKind::kSerial},
        {{"--heater", "trace:/tmp/heater.txt"}, PortKind::kTrace},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(std::get<Options>(parsed).heater.kind, c.kind);
    }
    EXPECT_NE(std::get<EarlyExit>(Parse({"--help"})).text.find("--heater"), std::string::npos);
}

}  // namespace
}  // namespace otbor
