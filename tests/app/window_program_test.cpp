// The built program's window on an X server of its own (1920 × 1080) under openbox, a
// window manager that frames it and cuts its title: the problems in the strip under the
// layout, the read-outs' drawn text at the desktop's scales (Qt's scale factor, and the
// fonts' dots per inch in the X resources), and a window that fits the screen at scale 2.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <ctime>
#include <thread>
#include <utility>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QImage>

#include "controller/pressure_file.h"
#include "storage/log_reader.h"
#include "storage/run_program_file.h"
#include "storage/settings_file.h"
#include "storage/state_file.h"
#include "tests/app/program_under_test.h"
#include "tests/support/boxed_text.h"
#include "tests/support/helper_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/private_x_server.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "tests/support/wait_for.h"
#include "tests/support/x_window_driver.h"

namespace otbor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kTitle[] = "ШИМ-управление отбором";

class WindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/openbox")) {
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        }
        server_ = StartXServer(screen_);
        ASSERT_GT(server_.pid, 0) << "Xvfb did not start";
        windowManager_ = StartHelper({"/usr/bin/openbox", "--sm-disable"}, dir_ / "openbox.txt",
                                     {{"DISPLAY", display_}});
        x_ = std::make_unique<XWindowDriver>(display_);
        ASSERT_TRUE(x_->Connected());
        ASSERT_TRUE(WaitFor([&] { return x_->WindowManagerRuns(); }, 10s))
            << ReadFile(dir_ / "openbox.txt");
    }

    void TearDown() override {
        if (program_ > 0) {
            EXPECT_TRUE(TerminatesCleanly(program_)) << ProgramStderr(dir_);
        }
        if (windowManager_ > 0) StopHelper(windowManager_);
        if (server_.pid > 0) {
            kill(server_.pid, SIGTERM);
            waitpid(server_.pid, nullptr, 0);
        }
    }

    // Starts the program at `scale` and waits until its window is framed and drawn;
    // `withoutSystemBus` adds the computer that may sleep to its problems.
    void Start(const std::string& scale, bool withoutSystemBus = false,
               const std::vector<std::string>& options = {}) {
        program_ = StartProgram(dir_, display_.c_str(), options, [scale, withoutSystemBus] {
            unsetenv("QT_ENABLE_HIGHDPI_SCALING");
            setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
            if (withoutSystemBus) setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        });
        ASSERT_GT(program_, 0);
        ASSERT_TRUE(WaitFor([&] { return x_->FindWindow(kTitle); }, 20s)) << ProgramStderr(dir_);
        ASSERT_TRUE(WaitFor([&] { return x_->FrameGeometry() != x_->Geometry(); }, 10s))
            << "openbox did not frame the window";
        std::this_thread::sleep_for(1s);  // the first paint
    }

    // Whether a row of the window is painted in a strip line's colour, red or yellow, at
    // the strip's left edge (`left`, the window's where the strip lies under the layout),
    // where neither the layout nor the frames have a coloured read-out.
    static bool InStrip(const QImage& picture, int y, int left = 0) {
        const QColor colour = picture.pixelColor(left + 1, y);
        return colour.red() > 150 && colour.blue() < 120;
    }

    int StripRows(int left = 0) const {
        const QImage picture = x_->Grab();
        int rows = 0;
        for (int y = 0; y < picture.height(); ++y) rows += InStrip(picture, y, left) ? 1 : 0;
        return rows;
    }

    // The operator's click on «Нагрев разрешён»: its check box lies 8 pixels in, 14 down
    // in the frame under the 621-pixel layout.
    void ClickHeater() { x_->Click(30, 621 + 14 + 8); }

    static int StripTop(const QImage& picture) {
        int y = 0;
        while (y < picture.height() && !InStrip(picture, y)) ++y;
        return y;
    }

    std::string screen_ = "1920x1080x24";
    const ScratchDirectory scratch_;
    const fs::path& dir_ = scratch_.Path();
    PrivateXServer server_;
    const std::string& display_ = server_.display;
    pid_t windowManager_ = -1;
    pid_t program_ = -1;
    std::unique_ptr<XWindowDriver> x_;
};

// A trace stands in for the valve, and that is a problem from the start; a cycle
// without a sensor file adds one, and a cycle with readings clears it.
TEST_F(WindowProgramTest, AProblemAddsALineToTheStripAndTheWindowGrowsByIt) {
    Start("1");
    const int before = x_->Geometry().height();
    const int rowsBefore = StripRows();
    EXPECT_GT(rowsBefore, 0) << "the simulated valve is listed";

    const bool raised =
        WaitFor([&] { return ProgramStderr(dir_).find("Нет данных") != std::string::npos; }, 25s);
    ASSERT_TRUE(raised) << ProgramStderr(dir_);
    ASSERT_TRUE(WaitFor([&] { return x_->Geometry().height() > before; }, 5s));
    std::this_thread::sleep_for(500ms);
    const int grownBy = x_->Geometry().height() - before;
    // The line is painted all but the pixel that parts it from the line above.
    EXPECT_NEAR(StripRows() - rowsBefore, grownBy, 1) << "the window grew by the new line";

    WriteSensorFile(dir_);
    const bool cleared = WaitFor(
        [&] { return ProgramStderr(dir_).find("устранено: Нет данных") != std::string::npos; },
        25s);
    ASSERT_TRUE(cleared) << ProgramStderr(dir_);
    ASSERT_TRUE(WaitFor([&] { return x_->Geometry().height() == before; }, 5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(StripRows(), rowsBefore);
}

// Read-outs of every frame, at their places in the window's layout (in its pixels).
const struct {
    const char* name;
    QRect place;
} kReadouts[] = {
    {"T(1)", {64, 32, 49, 16}},    {"cikl", {168, 96, 57, 17}},     {"otkr", {168, 120, 57, 17}},
    {"cici", {184, 216, 41, 17}},  {"srotb", {160, 360, 57, 17}},   {"TimeRest", {152, 480, 49, 17}},
};

// A scale as a desktop sets it: Qt's own factor, or the fonts' dots per inch that X
// resources give (96 being scale 1).
struct Scale {
    const char* name;
    const char* qtScaleFactor;
    int xftDpi;  // 0: none set
    double factor;
};

void PrintTo(const Scale& scale, std::ostream* out) { *out << scale.name; }

class WindowScaleTest : public WindowProgramTest, public ::testing::WithParamInterface<Scale> {};

TEST_P(WindowScaleTest, TheReadoutsTextLiesInsideItsBorderCentred) {
    const Scale scale = GetParam();
    if (scale.xftDpi != 0) x_->SetResources("Xft.dpi:\t" + std::to_string(scale.xftDpi) + "\n");
    Start(scale.qtScaleFactor);
    const double factor = scale.factor;
    // 253 pixels at scale 1, and a scroll bar more where the layout is cut; as much
    // again where the column's and the run program's frames stand beside the layout.
    const double besideLayout = x_->Geometry().width() > (253 + 20) * factor ? 253 * factor : 0;
    ASSERT_GE(x_->Geometry().width() - besideLayout, 253 * factor - 1) << "not drawn at the scale asked for";
    ASSERT_LE(x_->Geometry().width() - besideLayout, (253 + 20) * factor) << "not drawn at the scale asked for";
    const QImage picture = x_->Grab();
    ASSERT_FALSE(picture.isNull());
    // The layout's view ends where the column's and the run program's frames (162 pixels
    // at scale 1) begin, above the strip; where they stand beside it, at the window's foot.
    const int viewFoot =
        besideLayout > 0 ? picture.height() : StripTop(picture) - static_cast<int>(std::lround(162 * factor));
    int looked = 0;
    for (const auto& readout : kReadouts) {
        SCOPED_TRACE(readout.name);
        const QRect box(static_cast<int>(std::lround(readout.place.x() * factor)),
                        static_cast<int>(std::lround(readout.place.y() * factor)),
                        static_cast<int>(std::lround(readout.place.width() * factor)),
                        static_cast<int>(std::lround(readout.place.height() * factor)));
        // At scale 2 the foot of the layout is scrolled out of sight.
        if (box.bottom() + 3 >= viewFoot) continue;
        ++looked;
        const auto drawn = FindBoxedText(picture, box, 3);
        ASSERT_TRUE(drawn.has_value()) << "no box with text at the read-out's place";
        EXPECT_TRUE(drawn->CentredInside(static_cast<int>(std::ceil(factor)))) << drawn->Gaps();
    }
    EXPECT_GE(looked, 4);
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowScaleTest,
                         ::testing::Values(Scale{"One", "1", 0, 1}, Scale{"OneAndAHalf", "1.5", 0, 1.5},
                                           Scale{"Two", "2", 0, 2},
                                           Scale{"XftDpi120", "1", 120, 1.25}),
                         [](const auto& info) { return std::string(info.param.name); });

// At scale 2 the layout is 1242 pixels high, more than the screen has.
TEST_F(WindowProgramTest, AtScaleTwoTheWindowFitsTheScreen) {
    Start("2");
    const QRect frame = x_->FrameGeometry();
    EXPECT_GE(frame.top(), 0);
    EXPECT_LE(frame.bottom(), 1079);
    EXPECT_GE(frame.left(), 0);
    EXPECT_LE(frame.right(), 1919);
    EXPECT_GT(x_->Geometry().height(), 900) << "the window still uses the screen";
}

// At scale 1.5 the layout (932 pixels) with the column's and the run program's frames
// (243 pixels) under it would be taller than a 1080-line screen: the frames, and under
// them a strip of two problems, stand beside the whole layout, no scroll bar between,
// and the whole window is on the screen.
TEST_F(WindowProgramTest, AtScaleOneAndAHalfTheFramesAndTwoProblemsStandBesideTheWholeLayout) {
    fs::create_directories(dir_ / "mytunes.log" / "inside");  // the state cannot be saved
    Start("1.5");
    const int besideLayout = 380;  // 253 pixels at 1.5
    ASSERT_TRUE(WaitFor([&] { return StripRows(besideLayout) >= 2 * 15; }, 5s)) << ProgramStderr(dir_);
    // The window settles once the window manager has placed it: until then it may still
    // have its first size.
    WaitFor([&] { return x_->Geometry().height() >= 931 && x_->FrameGeometry().bottom() <= 1079; }, 5s);
    EXPECT_GE(x_->Geometry().height(), 931) << "the layout is cut";
    EXPECT_LE(x_->Geometry().width(), 2 * besideLayout) << "a scroll bar beside the layout";
    EXPECT_EQ(StripRows(), 0) << "no strip under the layout";
    const QRect frame = x_->FrameGeometry();
    EXPECT_GE(frame.top(), 0);
    EXPECT_LE(frame.bottom(), 1079);

    int status = -1;
    EXPECT_TRUE(Terminate(std::exchange(program_, -1), status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "the last save failed too";
}

// A screen tall enough for the whole window at scale 1.5.
class TallScreenWindowTest : public WindowProgramTest {
protected:
    TallScreenWindowTest() { screen_ = "1920x1300x24"; }
};

// At 1.5 the window's height, 742 layout pixels, comes back from the screen's pixels a
// pixel short: no scroll bar may show for it and cover the column's frame, whose last row
// (the pressure's read-out) stays whole.
TEST_F(TallScreenWindowTest, AtScaleOneAndAHalfTheWholeColumnFrameShowsWithoutAScrollBar) {
    Start("1.5");
    ASSERT_TRUE(WaitFor([&] { return StripRows() >= 15; }, 5s)) << ProgramStderr(dir_);
    std::this_thread::sleep_for(500ms);
    const QImage picture = x_->Grab();
    EXPECT_GE(StripTop(picture), 1052) << "the column's frame is cut";
    EXPECT_LE(x_->Geometry().width(), 380) << "the window widened for a scroll bar";
    // In the frame's third row, 56 pixels down, under the 621-pixel layout.
    const QRect readout(12, 1016, 240, 25);
    const auto drawn = FindBoxedText(picture, readout, 3);
    EXPECT_TRUE(drawn.has_value()) << "the pressure's read-out is covered";
}

// The heater's permit through the real program, its output a trace: off at the start,
// given by the operator's click on «Нагрев разрешён» under the drawn layout, withdrawn
// at the boundary whose dephlegmator is over its threshold, refused until it has
// cooled, and withdrawn again when the program ends.
TEST_F(WindowProgramTest, TheHeatingPermitIsOffAtStartGivenByAClickAndWithdrawnWhenOverheatedAndAtTheEnd) {
    const fs::path heater = dir_ / "heater.txt";
    Start("1", false, {"--heater", "trace:" + heater.string()});
    const auto endsWith = [&](const char* level) {
        return WaitFor([&] { return ReadFile(heater).ends_with(level); }, 25s);
    };
    ASSERT_TRUE(endsWith(" 0\n")) << "off at the start";
    EXPECT_EQ(ReadFile(heater).find(" 1\n"), std::string::npos);

    ClickHeater();
    ASSERT_TRUE(endsWith(" 1\n")) << ProgramStderr(dir_);

    WriteFile(dir_ / "temp.txt", "12:00:01     85.00     78.10     21.0\r\n");
    ASSERT_TRUE(endsWith(" 0\n")) << ProgramStderr(dir_);
    const auto logged = [&](const std::string& event) {
        return WaitFor([&] { return ReadFile(dir_ / "mylog.log").find(event) != std::string::npos; }, 5s);
    };
    EXPECT_TRUE(logged(" heater-off перегрев дефлегматора")) << ReadFile(dir_ / "mylog.log");
    EXPECT_NE(ProgramStderr(dir_).find("Нагрев выключен: перегрев дефлегматора"), std::string::npos)
        << ProgramStderr(dir_);

    WriteSensorFile(dir_);  // cooled again
    ASSERT_TRUE(WaitFor([&] { return ProgramStderr(dir_).find("устранено: перегрев") != std::string::npos; },
                        25s))
        << ProgramStderr(dir_);
    ClickHeater();
    ASSERT_TRUE(endsWith(" 1\n")) << ProgramStderr(dir_);

    EXPECT_TRUE(TerminatesCleanly(std::exchange(program_, -1))) << ProgramStderr(dir_);
    EXPECT_TRUE(ReadFile(heater).ends_with(" 0\n")) << "off at the end";
    EXPECT_TRUE(logged(" heater-off программа otbor завершается")) << ReadFile(dir_ / "mylog.log");
}

// An overheating by the readings through the real program: two readings over the
// threshold in a cycle whose average stays under it (76 °C), written just after a
// period's start, cut the permitted heater at a look between the ticks, before the next
// period's tick (by the traces' one clock), with the overheating's event line in the log
// before any boundary's record, and the sensor file still there for that boundary.
TEST_F(WindowProgramTest, TwoReadingsOverTheThresholdCutTheHeaterBeforeTheBoundary) {
    ControlState saved;
    MoveSpinner(saved, 0, 200);  // 20 periods a cycle: the first boundary 52.5 s on
    ASSERT_FALSE(SaveAndLog(saved, dir_));
    const fs::path heater = dir_ / "heater.txt";
    Start("1", false, {"--heater", "trace:" + heater.string()});
    const auto endsWith = [&](const char* level) {
        return WaitFor([&] { return ReadFile(heater).ends_with(level); }, 25s);
    };
    ASSERT_TRUE(endsWith(" 0\n")) << "off at the start";
    ClickHeater();
    ASSERT_TRUE(endsWith(" 1\n")) << ProgramStderr(dir_);

    // Every period's start writes the held valve's closed level into its trace.
    const fs::path valve = dir_ / "trace.txt";
    const auto periodsStarted = [&] { return std::ranges::count(ReadFile(valve), '\n'); };
    const auto started = periodsStarted();
    ASSERT_TRUE(WaitFor([&] { return periodsStarted() > started; }, 10s));
    const double periodStart = LastTraceLine(ReadFile(valve))->seconds;
    WriteFile(dir_ / "temp.txt", "12:00:01     70.00     78.00     21.0\r\n"
                                 "12:00:03     79.00     78.00     21.0\r\n"
                                 "12:00:05     79.00     78.00     21.0\r\n");
    ASSERT_EQ(periodsStarted(), started + 1) << "written within that period";
    ASSERT_TRUE(endsWith(" 0\n")) << ProgramStderr(dir_);
    // The next tick runs 100 ms ahead of the next period, 2.5 s after this one's start on
    // the grid, which the valve's line follows by a few milliseconds: 50 ms are left for them.
    constexpr double kBeforeTheNextTick = 2.5 - 0.1 - 0.05;
    EXPECT_LT(LastTraceLine(ReadFile(heater))->seconds, periodStart + kBeforeTheNextTick)
        << "cut by the next tick, not by a look between:\n" << ReadFile(heater) << ReadFile(valve);
    EXPECT_TRUE(fs::exists(dir_ / "temp.txt")) << "no boundary has taken the file";
    const auto log = [&] { return ReadFile(dir_ / "mylog.log"); };
    // The heater's line is cut first; the overheating's event line follows, then the
    // withdrawal's with its reason.
    ASSERT_TRUE(WaitFor([&] { return log().find(" heater-off перегрев дефлегматора: температура дефлегматора 79 °C") !=
                                     std::string::npos; },
                        5s))
        << log();
    EXPECT_LT(log().find(" overheat температура дефлегматора 79 °C выше порога 78 °C два показания подряд, "
                         "отбор остановлен\r\n"),
              log().find(" heater-off перегрев дефлегматора"))
        << log();
    LogReader reader;
    reader.Feed(log());
    EXPECT_EQ(reader.Records().size(), 1u) << "the saved state's record alone: " << log();
    EXPECT_NE(ProgramStderr(dir_).find("Перегрев дефлегматора: температура дефлегматора 79 °C выше порога"),
              std::string::npos)
        << ProgramStderr(dir_);
}

// The take-off through the real program on trace ports, around an overheating: it
// pulses once the heating is permitted and the packing is warm, opens nothing from the
// overheated boundary on, not even when the dephlegmator has cooled and the law would
// open, and pulses again only at the warm boundary after the operator's re-permit; the
// log says when, and counts nothing meanwhile.
TEST_F(WindowProgramTest, TheTakeOffStaysClosedFromTheCutUntilAWarmBoundaryAfterTheRePermit) {
    const fs::path heater = dir_ / "heater.txt";
    const fs::path valve = dir_ / "trace.txt";
    Start("1", false, {"--heater", "trace:" + heater.string()});
    WaitUntilStarted(dir_);
    const auto heaterEndsWith = [&](const char* level) {
        return WaitFor([&] { return ReadFile(heater).ends_with(level); }, 25s);
    };
    const auto openings = [&] { return TracePulses(ReadFile(valve)).size(); };
    // Two more periods written: the boundary's own included, whatever it gave.
    const auto twoPeriodsOn = [&] {
        const std::size_t lines = Split(ReadFile(valve), "\n").size();
        return WaitFor([&] { return Split(ReadFile(valve), "\n").size() >= lines + 2; }, 10s);
    };
    ClickHeater();
    ASSERT_TRUE(heaterEndsWith(" 1\n")) << ProgramStderr(dir_);
    WriteSensorFile(dir_);  // 713 ms
    ASSERT_TRUE(WaitFor([&] { return openings() > 0; }, 25s)) << ProgramStderr(dir_);

    WriteFile(dir_ / "temp.txt", "12:00:01     85.00     78.00     21.0\r\n");
    ASSERT_TRUE(heaterEndsWith(" 0\n")) << ProgramStderr(dir_);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(valve).ends_with(" 0\n"); }, 5s));
    const std::size_t beforeTheCut = openings();
    WriteSensorFile(dir_);  // cooled: the law would open 713 ms
    ASSERT_TRUE(WaitFor([&] { return ProgramStderr(dir_).find("устранено: перегрев") != std::string::npos; },
                        25s))
        << ProgramStderr(dir_);
    ASSERT_TRUE(twoPeriodsOn());
    EXPECT_EQ(openings(), beforeTheCut) << ReadFile(valve);

    ClickHeater();
    ASSERT_TRUE(heaterEndsWith(" 1\n")) << ProgramStderr(dir_);
    WriteSensorFile(dir_);
    EXPECT_TRUE(WaitFor([&] { return openings() > beforeTheCut; }, 25s)) << "warm again: " << ProgramStderr(dir_);

    ASSERT_TRUE(TerminatesCleanly(std::exchange(program_, -1))) << ProgramStderr(dir_);
    LogReader log;
    log.Feed(ReadFile(dir_ / "mylog.log"));
    std::vector<std::string> kinds;
    for (const LogEvent& event : log.Events()) kinds.push_back(event.kindName);
    EXPECT_EQ(kinds, (std::vector<std::string>{"heater-hold", "heater-on", "heater-hold-end", "overheat",
                                               "heater-off", "heater-hold", "overheat-end", "heater-on",
                                               "heater-hold-end", "heater-off"}));
    // The records of the overheated and the cooled boundary: nothing open, nothing counted.
    const std::vector<LogEntry>& records = log.Records();
    ASSERT_GE(records.size(), 5u);
    const LogEntry& overheated = records[records.size() - 4];
    const LogEntry& cooled = records[records.size() - 3];
    EXPECT_EQ(overheated.openTimePerCycle, 0);
    EXPECT_EQ(cooled.openTimePerCycle, 0);
    EXPECT_EQ(cooled.totalVolume, overheated.totalVolume);
    EXPECT_EQ(records[records.size() - 2].totalVolume, overheated.totalVolume) << "the re-permit's cycle";
}

// «Запомнить» through the real program: after a boundary whose packing averaged
// 78.45 °C, the operator's click under the drawn layout sets the packing threshold to
// 78.4 °C and takes the barometer's pressure of that moment as the reference.
TEST_F(WindowProgramTest, RememberSetsThePackingThresholdFromTheColumnAtTheClicksPressure) {
    const auto pressureNow = [&](double hectopascals) {
        ASSERT_EQ(ReplacePressureFile(dir_ / kPressureFileName, {hectopascals, std::time(nullptr)}), 0);
    };
    pressureNow(1013.2);
    Start("1");
    WaitUntilStarted(dir_);
    const auto writeSensorFile = [&] {
        WriteFile(dir_ / "temp.txt", "12:00:01     70.00     78.45     21.0\r\n");
    };
    // The boundary's record is written once the sensor file is read and deleted.
    const auto recordsOfThePacking = [&] {
        LogReader log;
        log.Feed(ReadFile(dir_ / "mylog.log"));
        return std::ranges::count_if(log.Records(), [](const LogEntry& record) {
            return record.packing == 78.45;
        });
    };
    writeSensorFile();
    ASSERT_TRUE(WaitFor([&] { return recordsOfThePacking() == 1; }, 25s)) << ProgramStderr(dir_);
    EXPECT_EQ(LoadSettings(dir_).settings.referencePressure, 1013.2) << "the first fresh pressure";

    // A fall of 10 hPa within the minute is no weather: told at the next boundary, by
    // which the program has read it.
    pressureNow(1003.2);
    writeSensorFile();
    ASSERT_TRUE(WaitFor([&] { return ProgramStderr(dir_).find("так погода не меняется") !=
                                     std::string::npos; },
                        25s))
        << ProgramStderr(dir_);
    ASSERT_TRUE(WaitFor([&] { return recordsOfThePacking() == 2; }, 5s)) << "the button's average";
    // The button lies at the right of the frame's third row.
    x_->Click(207, 621 + 64);
    ASSERT_TRUE(WaitFor([&] { return LoadSettings(dir_).settings.referencePressure == 1003.2; }, 5s))
        << ReadFile(dir_ / kSettingsFileName);

    ASSERT_TRUE(TerminatesCleanly(std::exchange(program_, -1))) << ProgramStderr(dir_);
    LogReader log;
    log.Feed(ReadFile(dir_ / "mylog.log"));
    ASSERT_FALSE(log.Records().empty());
    EXPECT_EQ(log.Records().back().packingThreshold, 78.4) << "the record written at the end";
}

// Qt ends the program from inside its loop when the display goes: the permit is still
// withdrawn and logged on the way out.
TEST_F(WindowProgramTest, LosingTheDisplayWithdrawsTheHeatingPermit) {
    const fs::path heater = dir_ / "heater.txt";
    Start("1", false, {"--heater", "trace:" + heater.string()});
    ClickHeater();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(heater).ends_with(" 1\n"); }, 10s)) << ProgramStderr(dir_);

    kill(std::exchange(server_.pid, -1), SIGKILL);
    int status = -1;
    ASSERT_TRUE(WaitForExit(std::exchange(program_, -1), status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_TRUE(ReadFile(heater).ends_with(" 0\n")) << ReadFile(heater);
    EXPECT_NE(ReadFile(dir_ / "mylog.log").find(" heater-off программа otbor завершается"),
              std::string::npos);
    EXPECT_NE(ProgramStderr(dir_).find("дисплей пропал"), std::string::npos) << ProgramStderr(dir_);
}

// A short run program through the real program, its valve a trace: a minute's
// stabilisation (the packing held that long) and 5 ml of heads, kept at its start from before a restart and so
// paused, resumed by a click, the jar change confirmed by a click, on to the body. The
// logger's lines come as a column at rest gives them: the packing steady at 78.2 °C, the
// still at 90 °C. (The start menu is a popup, which the X driver's clicks cannot reach:
// the window's tests start a run through it by the keyboard.)
TEST_F(WindowProgramTest, AShortRunGoesFromTheStartThroughTheHeadsAndTheJarChangeIntoTheBody) {
    const program::ProgramSettings quick = [] {
        program::ProgramSettings settings;
        settings.stabilisationMinutes = 0;
        settings.steadyMinutes = 1;
        settings.headsMeasure = program::HeadsMeasure::kMillilitres;
        settings.headsMl = 5;
        settings.headsRateMlH = 1000;
        return settings;
    }();
    OperatorSettings settings;
    settings.program = quick;
    ASSERT_EQ(SaveSettings(settings, dir_), std::nullopt);
    program::RunRecord atTheStart;
    atTheStart.stages = {{program::Stage::kWarmUp, 0}};
    ASSERT_EQ(SaveRunRecord(atTheStart, dir_), std::nullopt);
    Start("1");
    WaitUntilStarted(dir_);
    auto lastLine = std::chrono::steady_clock::now() - 1h;
    const auto feed = [&] {
        if (std::chrono::steady_clock::now() - lastLine < 1s) return;
        lastLine = std::chrono::steady_clock::now();
        std::ofstream(dir_ / "temp.txt", std::ios::app) << "12:00:01     30.00     78.20     90.0\r\n";
    };
    const auto logged = [&](const std::string& what, std::chrono::seconds limit) {
        return WaitFor([&] {
            feed();
            return ReadFile(dir_ / "mylog.log").find(what) != std::string::npos;
        }, limit);
    };
    ASSERT_TRUE(logged(" program-pause otbor перезапущен: прогон на стадии «Прогрев»", 10s)) << ProgramStderr(dir_);
    const auto records = [&] {
        LogReader log;
        log.Feed(ReadFile(dir_ / "mylog.log"));
        return log.Records().size();
    };
    ASSERT_TRUE(WaitFor([&] {
        feed();
        return records() >= 2;  // the start's, and a boundary's that judged the column
    }, 25s)) << ProgramStderr(dir_);
    // «Продолжить» in the third row of the frame under the column's.
    const int buttons = 621 + 81 + 64;
    x_->Click(50, buttons);
    ASSERT_TRUE(logged(" program-resume прогон продолжен оператором", 10s)) << ProgramStderr(dir_);
    ASSERT_TRUE(logged(" stage Стабилизация: пар дошёл до насадки", 25s)) << ReadFile(dir_ / "mylog.log");
    const std::size_t pulsesBefore = TracePulses(ReadFile(dir_ / "trace.txt")).size();
    ASSERT_TRUE(logged(" stage Головы: насадка неизменна", 90s)) << ReadFile(dir_ / "mylog.log");
    EXPECT_EQ(TracePulses(ReadFile(dir_ / "trace.txt")).size(), pulsesBefore) << "no pulse while stabilising";
    ASSERT_TRUE(logged(" stage Смените ёмкость: тело: отобрано голов", 40s)) << ReadFile(dir_ / "mylog.log");
    const std::size_t headsPulses = TracePulses(ReadFile(dir_ / "trace.txt")).size();
    EXPECT_GT(headsPulses, pulsesBefore) << "the heads were taken off";
    ASSERT_TRUE(WaitFor([&] { return ProgramStderr(dir_).find("Смените ёмкость: тело: клапан закрыт") != std::string::npos; }, 5s))
        << ProgramStderr(dir_);
    // The jar is confirmed with the same button, now «Ёмкость сменена».
    x_->Click(50, buttons);
    ASSERT_TRUE(logged(" stage Тело: ёмкость сменена оператором", 10s)) << ReadFile(dir_ / "mylog.log");
    ASSERT_TRUE(WaitFor([&] {
        feed();
        return TracePulses(ReadFile(dir_ / "trace.txt")).size() > headsPulses + 2;
    }, 40s)) << "the body is taken off";
    const std::optional<program::RunRecord> kept = LoadRunRecord(dir_);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->stage, program::Stage::kBody);
    EXPECT_GE(kept->headsMl, 5);
    EXPECT_NE(ReadFile(dir_ / "status.json").find("\"stage\": \"Тело\""), std::string::npos) << ReadFile(dir_ / "status.json");
}

}  // namespace
}  // namespace otbor::testing
