#include "app/session.h"
#include "window/program_frame.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QtTest/QTest>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <optional>

#include "common/phone_stop_file.h"
#include "common/status_file.h"
#include "common/termination_signals.h"
#include "controller/text_forms.h"
#include "devices/sound_samples.h"
#include "devices/trace_line.h"
#include "devices/trace_output.h"
#include "storage/calibration_file.h"
#include "storage/hang_record.h"
#include "controller/pressure_file.h"
#include "controller/timed_value_file.h"
#include "storage/log_reader.h"
#include "storage/run_program_file.h"
#include "storage/settings_file.h"
#include "storage/state_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/private_logind.h"
#include "tests/support/fake_devices.h"
#include "tests/support/file_contents.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/trace_pulses.h"
#include "window/setpoint_spinner.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

using testing::LockModesHeldBy;
using testing::ReadFile;
using Modes = std::vector<std::string>;

// Records in a log whose notes have no line breaks of their own.
std::vector<std::string> Records(const fs::path& log) {
    std::vector<std::string> records;
    const std::string content = ReadFile(log);
    for (std::size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        records.push_back(content.substr(start, end - start));
    }
    return records;
}

// Each test runs in a working directory of its own, as the program does.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() { fs::current_path(dir_.Path()); }
    ~SessionTest() override {
        session_.reset();
        fs::current_path(previous_);
    }

    // The output the port names, unless the test gives one of its own.
    void CreateSession(const char* port, std::unique_ptr<ValveOutput> valve = nullptr,
                       const fs::path& sensorFile = {},
                       std::unique_ptr<ValveOutput> heater = nullptr) {
        Options options;
        options.sensorFile = sensorFile.empty() ? dir_ / "temp.txt" : sensorFile;
        options.port = *ParsePortSpec(port);
        if (!valve) valve = OpenValveOutput(options.port);
        session_ = std::make_unique<Session>(options, std::move(valve), std::move(heater));
    }

    Session& StartSession(const char* port = "none", const fs::path& sensorFile = {}) {
        CreateSession(port, nullptr, sensorFile);
        session_->Start();
        return *session_;
    }

    template <typename Widget = QLabel>
    Widget* Find(const char* name) {
        auto* widget = session_->Window().findChild<Widget*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    std::string Shown(const char* name) { return Find(name)->text().toStdString(); }
    std::string Title() { return session_->Window().windowTitle().toStdString(); }

    // Whether the valve's timing thread has opened the valve `openings` times in all. The
    // opening is what is waited for, not a trace that ends open: the pulse closes by
    // itself 713 ms later, whether or not the test has looked in time.
    static bool TraceOpened(const fs::path& trace, std::size_t openings = 1) {
        return WaitForDelivery([&] { return testing::TracePulses(ReadFile(trace)).size() >= openings; });
    }
    // Whether it has written the trace to end closed.
    static bool TraceEndsClosed(const fs::path& trace) {
        return WaitForDelivery([&] { return ReadFile(trace).ends_with(" 0\n"); });
    }

    // A logger file that makes the next boundary open the valve for 713 ms.
    void WriteSensorFile() {
        std::ofstream(dir_ / "temp.txt") << "12:00:00     70.000    78.000    20.000\n";
    }

    // The title shows only the most urgent problem, so the others are asked of the list.
    bool HasProblem(ProblemKind kind) { return session_->Problems().Has(kind); }

    // Lets the event loop take what D-Bus and the valve's timing thread deliver until
    // `done` holds. The period timer counts on a socket notifier and is held still
    // meanwhile, so the test alone drives the ticks.
    static bool WaitForDelivery(const std::function<bool()>& done) {
        for (int waited = 0; waited < 10000 && !done(); waited += 5) {
            QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
            QThread::msleep(5);
        }
        return done();
    }

    // Sessions of earlier tests may still be giving their locks back.
    static bool NoLocksHeld() {
        return WaitForDelivery([] { return LockModesHeldBy("otbor").empty(); });
    }

    bool WaitUntilClosed() {
        for (int waited = 0; waited < 5000 && session_->Window().isVisible(); waited += 5) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        return !session_->Window().isVisible();
    }

    // Members go away after the destructor has led the test back out of the directory.
    const testing::ScratchDirectory dir_;
    const fs::path previous_ = fs::current_path();
    std::unique_ptr<Session> session_;
};

// Notes what is on the disk at the moment the window is first shown.
class ShowWatcher : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && !seen) {
            seen = true;
            bothFilesExisted = fs::exists(kStateFileName) && fs::exists(kLogFileName);
        }
        return false;
    }
    bool seen = false;
    bool bothFilesExisted = false;
};

TEST_F(SessionTest, AFirstStartCreatesBothFilesBeforeTheWindowIsShown) {
    CreateSession("none");
    ShowWatcher watcher;
    session_->Window().installEventFilter(&watcher);
    session_->Start();

    ASSERT_TRUE(watcher.seen);
    EXPECT_TRUE(watcher.bothFilesExisted);
    ControlState fresh;
    ControlState restored;
    LoadState(restored, dir_.Path());
    EXPECT_EQ(restored.V, fresh.V);
    EXPECT_EQ(restored.cikl, "2500");
    EXPECT_EQ(Records(kLogFileName).size(), 1u);
    EXPECT_EQ(Shown("T(1)"), "55");
    EXPECT_EQ(Shown("La"), "0");
    EXPECT_EQ(Shown("T2(3)"), "0.3");
}

TEST_F(SessionTest, AStateFileWrittenByTheProgramIsRestored) {
    ControlState saved;
    MoveSpinner(saved, 2, 785);
    MoveSpinner(saved, 4, 1200);
    saved.otkr = "713";
    saved.ml = "12.34";
    saved.cici = "96";
    saved.ciklov = "3";
    saved.La = "00:04:00";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));

    StartSession();
    EXPECT_EQ(Shown("T2(2)"), "78.5");
    EXPECT_EQ(Shown("T2(4)"), "1200");
    EXPECT_EQ(Shown("otkr"), "0") << "no pulse is given before the first boundary";
    EXPECT_EQ(Shown("ml"), "12.34");
    EXPECT_EQ(Shown("cici"), "96");
    for (const char* fresh : {"ciklov", "La", "mlcikl", "otb", "TimeRest"}) {
        EXPECT_EQ(Shown(fresh), "0") << fresh;
    }
    EXPECT_EQ(Records(kLogFileName).size(), 1u);  // restoring appends nothing
}

TEST_F(SessionTest, AStateFileThatCannotBeReadIsTreatedAsMissing) {
    ControlState saved;
    saved.ml = "12.34";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));
    chmod(kStateFileName, 0);
    chmod(kLogFileName, 0666);
    chmod(dir_.Path().c_str(), 0777);

    // Root reads every file, so the start runs as an ordinary user for the moment.
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    StartSession();
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }

    EXPECT_EQ(Shown("ml"), "0");
    ControlState restored;
    LoadState(restored, dir_.Path());
    EXPECT_EQ(restored.ml, "0");  // the save at start replaced it
    EXPECT_EQ(Records(kLogFileName).size(), 2u);
}

TEST_F(SessionTest, ClosingSavesAndPutsATickedNoteIntoTheRecord) {
    StartSession();
    Find<QPlainTextEdit>("Text")->setPlainText("отбор голов");
    Find<QCheckBox>("Ch")->click();
    session_->Window().close();

    const auto records = Records(kLogFileName);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[1].ends_with("отбор голов")) << records[1];
    EXPECT_FALSE(Find<QCheckBox>("Ch")->isChecked());
}

TEST_F(SessionTest, SigtermSavesLikeAClose) {
    CatchTerminationSignals("otbor_app_tests");  // as the program's main does
    StartSession();
    raise(SIGTERM);
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(Records(kLogFileName).size(), 2u);
}

TEST_F(SessionTest, AStatisticsResetShowsOnTheNextTick) {
    StartSession();
    for (int tick = 0; tick < 3; ++tick) session_->RunPeriodTick();
    Find<QPushButton>("Command1")->click();
    session_->RunPeriodTick();
    EXPECT_EQ(Shown("ciklov"), "1");
    EXPECT_EQ(Shown("cici"), "2");
    EXPECT_EQ(Shown("La"), "00:00:05");
}

// The close comes a moment into the boundary's pulse of 713 ms: the valve is shut, and
// the closing record counts what it delivered until then, not the whole 0.69 ml.
TEST_F(SessionTest, ClosingDuringAPulseShutsTheValveAndCountsWhatItDelivered) {
    const fs::path trace = dir_ / "trace.txt";
    StartSession(("trace:" + trace.string()).c_str());
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    ASSERT_EQ(Shown("otkr"), "713");
    ASSERT_EQ(Shown("ml"), "0.69");
    ASSERT_TRUE(TraceOpened(trace));

    session_->Window().close();
    EXPECT_TRUE(ReadFile(trace).ends_with(" 0\n")) << "shut before the close returns";
    const auto pulses = testing::TracePulses(ReadFile(trace));
    ASSERT_EQ(pulses.size(), 1u);
    const double deliveredMl = pulses[0].Width() * 1000 * 0.146 / 150;
    ControlState saved;
    LoadState(saved, dir_.Path());
    EXPECT_LT(LenientNumber(saved.ml), 0.69);
    EXPECT_NEAR(LenientNumber(saved.ml), deliveredMl, 0.011) << saved.ml;
    EXPECT_EQ(saved.ml, Shown("ml"));
}

TEST_F(SessionTest, TheTitleNamesTheValveProblemFirstAndTheNameAloneWhenAllIsWell) {
    auto port = std::make_unique<testing::FakeValve>();
    testing::FakeValve& valve = *port;
    CreateSession("ppdev:/dev/parport0", std::move(port));
    session_->Start();
    EXPECT_EQ(Title(), "ШИМ-управление отбором");

    // The timing thread writes; the window hears of the change as soon as it is made.
    valve.failing = true;
    session_->RunPeriodTick();
    EXPECT_TRUE(WaitForDelivery([&] { return Title() == "Клапан не подключён — ШИМ-управление отбором"; }))
        << Title();
    valve.failing = false;
    session_->RunPeriodTick();
    EXPECT_TRUE(WaitForDelivery([&] { return Title() == "ШИМ-управление отбором"; })) << Title();
    session_.reset();

    StartSession("none");
    EXPECT_EQ(Title(), "Клапан отключён — ШИМ-управление отбором");
}

TEST_F(SessionTest, ATraceIsNamedASimulationAndAFailedTraceAnError) {
    StartSession(("trace:" + (dir_ / "trace.txt").string()).c_str());
    EXPECT_EQ(Title(), "Имитация клапана — ШИМ-управление отбором");
    session_.reset();

    const testing::FullFile full(dir_ / "full-trace.txt");  // opens, but every write fails
    StartSession(("trace:" + full.Path().string()).c_str());
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    ASSERT_EQ(Shown("otkr"), "713");
    EXPECT_EQ(Title(), "Ошибка трассировки — ШИМ-управление отбором");
}

// A failed save puts the record at risk; a valve switched off on purpose does not, so the
// save goes first.
TEST_F(SessionTest, AFailedSaveGoesBeforeASwitchedOffValveUntilASaveSucceeds) {
    StartSession("none");
    fs::remove(kStateFileName);
    fs::create_directory(kStateFileName);  // nothing can replace it now
    WriteSensorFile();  // the boundary finds readings, so the save is the one new problem
    ::testing::internal::CaptureStderr();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Title(), "Ошибка сохранения (+1) — ШИМ-управление отбором");
    EXPECT_TRUE(session_->Problems().Has(ProblemKind::kSave));

    fs::remove(kStateFileName);
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Title(), "Клапан отключён — ШИМ-управление отбором");

    // One line when the problem starts, one when it clears.
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::size_t started = said.find("otbor: ");
    ASSERT_NE(started, std::string::npos) << said;
    EXPECT_NE(said.find(kStateFileName, started), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with("\notbor: устранено: Ошибка сохранения\n")) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

// The window lists the problems in its strip as the list has them, and hovering a line
// tells its detail.
TEST_F(SessionTest, TheWindowsStripFollowsTheProblems) {
    StartSession("none");
    const auto lines = [this] {
        std::vector<std::string> shown;
        for (const QLabel* line : Find<QWidget>("Problems")->findChildren<QLabel*>()) {
            shown.push_back(line->text().toStdString() + " | " + line->toolTip().toStdString());
        }
        return shown;
    };
    const auto listed = [this] {
        std::vector<std::string> current;
        for (const ShownProblem& problem : session_->Problems().Current()) {
            current.push_back(problem.title.toStdString() + " | " + problem.detail.toStdString());
        }
        return current;
    };
    ASSERT_TRUE(HasProblem(ProblemKind::kValveSimulated));
    EXPECT_EQ(lines(), listed());

    fs::remove(kStateFileName);
    fs::create_directory(kStateFileName);
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    ASSERT_TRUE(HasProblem(ProblemKind::kSave));
    EXPECT_EQ(lines(), listed());
    EXPECT_TRUE(lines().front().starts_with("Ошибка сохранения | ")) << lines().front();

    session_->Problems().Clear(ProblemKind::kSave);
    session_->Problems().Clear(ProblemKind::kValveSimulated);
    session_->Problems().Clear(ProblemKind::kSleep);
    ASSERT_TRUE(session_->Problems().Current().empty());
    EXPECT_TRUE(Find<QWidget>("Problems")->isHidden());
}

TEST_F(SessionTest, WhileItRunsTheComputerIsKeptAwake) {
    ASSERT_TRUE(NoLocksHeld());
    StartSession();
    const std::string why = "идёт управление клапаном отбора";
    const std::vector<testing::Inhibitor> held = {{"sleep:idle", "otbor", why, "block"},
                                                  {"sleep:shutdown", "otbor", why, "delay"}};
    EXPECT_TRUE(WaitForDelivery([&] { return testing::ListInhibitors() == held; }));
    EXPECT_FALSE(HasProblem(ProblemKind::kSleep)) << Title();

    session_.reset();
    EXPECT_TRUE(NoLocksHeld());
}

TEST_F(SessionTest, ASleepShutsThePulsingValveAtOnceAndTheWakeWaitsForTheNextBoundary) {
    ASSERT_TRUE(NoLocksHeld());
    const fs::path trace = dir_ / "trace.txt";
    StartSession(("trace:" + trace.string()).c_str());
    ASSERT_TRUE(WaitForDelivery([] { return LockModesHeldBy("otbor") == Modes{"block", "delay"}; }));
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    ASSERT_TRUE(TraceOpened(trace));
    const std::size_t records = Records(kLogFileName).size();

    testing::EmitPrepareForSleep(true);
    // The delay lock is given back once the valve is shut and the state saved: then the
    // computer may sleep.
    ASSERT_TRUE(WaitForDelivery([] { return LockModesHeldBy("otbor") == Modes{"block"}; }))
        << LockModesHeldBy("otbor").size() << " locks held";
    EXPECT_TRUE(ReadFile(trace).ends_with(" 0\n")) << ReadFile(trace);
    EXPECT_EQ(Records(kLogFileName).size(), records + 1);
    EXPECT_FALSE(HasProblem(ProblemKind::kSlept)) << Title();

    testing::EmitPrepareForSleep(false);
    ASSERT_TRUE(WaitForDelivery([&] { return HasProblem(ProblemKind::kSlept); })) << Title();
    EXPECT_TRUE(WaitForDelivery([] { return LockModesHeldBy("otbor") == Modes{"block", "delay"}; }));

    // The rest of the cycle runs on the temperatures of before the sleep: no pulse, only
    // the closed level.
    for (int tick = 0; tick < 10 && Shown("ciklov") != "5"; ++tick) session_->RunPeriodTick();
    ASSERT_EQ(Shown("ciklov"), "5");
    ASSERT_TRUE(TraceEndsClosed(trace));
    EXPECT_EQ(testing::TracePulses(ReadFile(trace)).size(), 1u);
    EXPECT_EQ(Shown("otkr"), "0");  // no take-off is claimed while none is given
    EXPECT_TRUE(HasProblem(ProblemKind::kSlept)) << Title();

    WriteSensorFile();
    session_->RunPeriodTick();  // the boundary reads fresh temperatures
    EXPECT_TRUE(TraceOpened(trace, 2));
    EXPECT_FALSE(HasProblem(ProblemKind::kSlept)) << Title();
}

TEST_F(SessionTest, AShutdownShutsTheValveAndSavesLikeAClose) {
    ASSERT_TRUE(NoLocksHeld());
    const fs::path trace = dir_ / "trace.txt";
    StartSession(("trace:" + trace.string()).c_str());
    ASSERT_TRUE(WaitForDelivery([] { return LockModesHeldBy("otbor").size() == 2; }));
    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    ASSERT_TRUE(TraceOpened(trace));

    testing::EmitPrepareForShutdown(true);
    ASSERT_TRUE(WaitForDelivery([&] { return !session_->Window().isVisible(); }));
    EXPECT_TRUE(ReadFile(trace).ends_with(" 0\n"));
    EXPECT_EQ(Records(kLogFileName).size(), 3u);  // the start, the boundary and the close
}

// Where polkit lets the user take no block lock (a remote login, a locked-down
// desktop) the operator is told; a delay lock still lets the valve close first.
TEST_F(SessionTest, ARefusedLockIsShownAndTheControllerRunsOn) {
    struct Case {
        std::initializer_list<const char*> refused;
        Modes held;
    };
    for (const Case& refusal : {Case{{"block"}, {"delay"}}, Case{{"block", "delay"}, {}}}) {
        ASSERT_TRUE(NoLocksHeld());
        testing::RefuseInhibitLocks(refusal.refused);
        StartSession();
        EXPECT_TRUE(WaitForDelivery([&] { return HasProblem(ProblemKind::kSleep); }))
            << Title();
        EXPECT_TRUE(WaitForDelivery([&] { return LockModesHeldBy("otbor") == refusal.held; }))
            << refusal.held.size();
        session_->RunPeriodTick();
        EXPECT_EQ(Shown("ciklov"), "1");
        session_.reset();
        testing::ResetLogind();
    }
}

// A restored open time claims no take-off: the valve gets no pulse before the first
// boundary, so the window shows none and counts none.
TEST_F(SessionTest, ARestoredOpenTimeCountsNothingBeforeTheFirstBoundary) {
    ControlState saved;
    saved.otkr = "713";
    saved.ml = "12.34";
    saved.cici = "96";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));

    StartSession();
    for (int tick = 0; tick < 5; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_EQ(Shown("ml"), "12.34");
    EXPECT_EQ(Shown("mlcikl"), "0");
    EXPECT_EQ(Shown("otb"), "0");

    WriteSensorFile();
    session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "713");
    EXPECT_EQ(Shown("ml"), "13.03");
}

// 713 ms at 0.001 ml/ms after 60 ms give 0.653 ml; the standard flow 0.694 ml.
TEST_F(SessionTest, TheVolumesFollowTheCalibrationAndADamagedOneIsAProblem) {
    const struct {
        const char* calibration;  // the file's text; none without one
        const char* ml;
        bool problem;
    } cases[] = {
        {nullptr, "13.03", false},
        {"flow-ml-per-ms 0.001\ndead-time-ms 60\n", "12.99", false},
        {"flow-ml-per-ms 0.001\n", "13.03", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calibration == nullptr ? "none" : c.calibration);
        fs::remove(dir_ / kCalibrationFileName);
        if (c.calibration != nullptr) testing::WriteFile(dir_ / kCalibrationFileName, c.calibration);
        ControlState saved;
        saved.ml = "12.34";
        ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));
        CreateSession("auto", std::make_unique<testing::FakeValve>());  // a valve that works
        session_->Start();
        EXPECT_EQ(HasProblem(ProblemKind::kCalibration), c.problem);
        if (c.problem) {
            EXPECT_EQ(Title(), "Ошибка калибровки клапана — ШИМ-управление отбором");
        }
        WriteSensorFile();
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
        EXPECT_EQ(Shown("otkr"), "713");
        EXPECT_EQ(Shown("ml"), c.ml);
        session_.reset();
    }
}

// A serial port's line read back at each period as another program left it.
class LineChangingValve : public testing::FakeValve {
public:
    std::string LineChange() override {
        return changed ? "линия DTR порта /dev/ttyUSB0 была изменена другой программой" : "";
    }
    std::atomic<bool> changed = false;
};

TEST_F(SessionTest, ALineChangedFromOutsideIsAProblemUntilItReadsBackAsWritten) {
    auto port = std::make_unique<LineChangingValve>();
    LineChangingValve& valve = *port;
    CreateSession("serial:/dev/ttyUSB0", std::move(port));
    session_->Start();
    valve.changed = true;
    session_->RunPeriodTick();
    ASSERT_TRUE(WaitForDelivery([&] { return HasProblem(ProblemKind::kValveLineChanged); }));
    EXPECT_EQ(Title(), "Линия клапана изменена — ШИМ-управление отбором");

    valve.changed = false;
    session_->RunPeriodTick();
    EXPECT_TRUE(WaitForDelivery([&] { return !HasProblem(ProblemKind::kValveLineChanged); }));
    EXPECT_EQ(Title(), "ШИМ-управление отбором");
}

// ModemManager's name on the (private) system bus is what tells that it runs; it only
// opens serial ports, so only a valve on one is warned of it.
TEST_F(SessionTest, ARunningModemManagerIsToldForASerialValveOnly) {
    QDBusConnection bus = QDBusConnection::systemBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ModemManager1")))
        << bus.lastError().message().toStdString();
    CreateSession("ppdev:/dev/parport0", std::make_unique<testing::FakeValve>());
    session_->Start();
    EXPECT_FALSE(HasProblem(ProblemKind::kModemManager));
    session_.reset();

    ::testing::internal::CaptureStderr();
    CreateSession("serial:/dev/ttyUSB0", std::make_unique<testing::FakeValve>());
    session_->Start();
    const std::string said = ::testing::internal::GetCapturedStderr();
    bus.unregisterService(QStringLiteral("org.freedesktop.ModemManager1"));
    EXPECT_TRUE(HasProblem(ProblemKind::kModemManager));
    EXPECT_EQ(Title(), "Работает ModemManager — ШИМ-управление отбором");
    EXPECT_NE(said.find("otbor: работает ModemManager (org.freedesktop.ModemManager1): он может "
                        "открыть порт /dev/ttyUSB0"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("ENV{ID_MM_DEVICE_IGNORE}=\"1\""), std::string::npos) << said;
    session_.reset();

    CreateSession("serial:/dev/ttyUSB0", std::make_unique<testing::FakeValve>());
    session_->Start();
    EXPECT_FALSE(HasProblem(ProblemKind::kModemManager)) << "not there, not told";
}

TEST_F(SessionTest, TheTitleNamesMissingSensorDataUntilACycleHasBoth) {
    CreateSession("ppdev:/dev/parport0", std::make_unique<testing::FakeValve>());
    session_->Start();
    const auto boundary = [&] {
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    };
    boundary();  // no sensor file
    EXPECT_TRUE(session_->Window().windowTitle().contains("Нет данных датчиков"));

    std::ofstream(dir_ / "temp.txt") << "12:00:00     70.000     5.000    20.000\n";
    boundary();
    EXPECT_TRUE(session_->Window().windowTitle().contains("Нет данных датчика насадки"));

    WriteSensorFile();
    boundary();
    EXPECT_FALSE(session_->Problems().Has(ProblemKind::kSensorData));
    EXPECT_EQ(Title(), "ШИМ-управление отбором");
}

TEST_F(SessionTest, ASensorFileThatCannotBeDeletedIsReportedAndReadOnce) {
    const fs::path loggerFolder = dir_ / "logger";
    fs::create_directory(loggerFolder);
    fs::permissions(dir_.Path(), fs::perms::all);
    {
        const testing::OrdinaryUser user;
        StartSession("none", loggerFolder / "temp.txt");
    }
    WriteSensorFile();
    fs::rename(dir_ / "temp.txt", loggerFolder / "temp.txt");
    fs::permissions(loggerFolder, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);

    const testing::OrdinaryUser user;  // the program is no root that may delete anything
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "713");
    EXPECT_TRUE(session_->Problems().Has(ProblemKind::kSensorFileKept));
    EXPECT_FALSE(session_->Problems().Has(ProblemKind::kSensorData));

    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0") << "the same lines again are no data";
    EXPECT_TRUE(session_->Problems().Has(ProblemKind::kSensorData));
    session_.reset();
}

// The logger runs long before the program: what the sensor file holds at the start
// would open the valve for 713 ms, but it is no reading of this run. The first boundary
// finds no fresh line and keeps the valve closed; the log says what was set aside.
TEST_F(SessionTest, ReadingsFromBeforeTheStartOpenNothing) {
    const fs::path trace = dir_ / "trace.txt";
    WriteSensorFile();
    StartSession(("trace:" + trace.string()).c_str());
    EXPECT_FALSE(fs::exists(dir_ / "temp.txt")) << "a deletable file is deleted at once";
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_TRUE(HasProblem(ProblemKind::kSensorData));
    EXPECT_TRUE(TraceEndsClosed(trace));
    EXPECT_TRUE(testing::TracePulses(ReadFile(trace)).empty());
    const std::string log = ReadFile(dir_ / kLogFileName);
    EXPECT_TRUE(log.starts_with("#! 0 old-readings ")) << log;
    EXPECT_NE(log.find(": 1;"), std::string::npos) << "one line set aside: " << log;

    WriteSensorFile();  // this run's own reading
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "713");
}

// The guard's record of a stop as hung is told at the next start: in the log once, and
// in the strip until the operator's «Понятно» beside it.
TEST_F(SessionTest, AStopByTheGuardIsToldAtTheNextStartUntilTheOperatorHasReadIt) {
    ASSERT_FALSE(SaveHangRecord({"2025-05-12 14:03:27", 6, false}, dir_.Path()));
    StartSession();
    EXPECT_TRUE(HasProblem(ProblemKind::kHungStopped));
    EXPECT_TRUE(Title().starts_with("Программа зависала")) << Title();
    LogReader reader;
    reader.Feed(ReadFile(dir_ / kLogFileName));
    ASSERT_EQ(reader.Events().size(), 1u) << ReadFile(dir_ / kLogFileName);
    EXPECT_EQ(reader.Events()[0].kindName, "hung");
    EXPECT_NE(reader.Events()[0].text.find("2025-05-12 14:03:27"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / kHangRecordFileName)) << "told once";

    Find<QPushButton>("ProblemAction")->click();
    EXPECT_TRUE(WaitForDelivery([&] { return !HasProblem(ProblemKind::kHungStopped); }));
}

// A log that cannot take the event keeps the record, so that a later start tells it.
TEST_F(SessionTest, AStopThatCannotBeLoggedIsKeptForALaterStart) {
    ASSERT_FALSE(SaveHangRecord({"2025-05-12 14:03:27", 6, false}, dir_.Path()));
    fs::create_directory(dir_ / kLogFileName);
    StartSession();
    EXPECT_TRUE(HasProblem(ProblemKind::kHungStopped));
    EXPECT_TRUE(fs::exists(dir_ / kHangRecordFileName));
}

// An undeletable file is taken as read up to its size at the start, whatever position
// the last run kept.
TEST_F(SessionTest, AnUndeletableFilesOldLinesAreTakenAsRead) {
    const fs::path loggerFolder = dir_ / "logger";
    fs::create_directory(loggerFolder);
    fs::permissions(dir_.Path(), fs::perms::all);
    std::ofstream(loggerFolder / "temp.txt") << "12:00:00     70.000    78.000    20.000\n";
    fs::permissions(loggerFolder, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    const testing::OrdinaryUser user;
    StartSession("none", loggerFolder / "temp.txt");
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_TRUE(HasProblem(ProblemKind::kSensorFileKept));
    session_.reset();

    // Restarted: the position kept by the last run is replaced by the file's size again.
    StartSession("none", loggerFolder / "temp.txt");
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0");
    session_.reset();
}

TEST_F(SessionTest, ADecimalCommaIsToldOncePerEpisodeAndNotCounted) {
    StartSession();
    const auto boundaryWith = [&](const char* packing) {
        std::ofstream(dir_ / "temp.txt") << "12:00:00     70.000    " << packing << "    20.000\n";
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    };
    int told = 0;
    std::string detail;
    QObject::connect(&session_->Problems(), &OperatorProblems::Started,
                     [&](ProblemKind kind, const QString&, const QString& text) {
                         if (kind != ProblemKind::kSensorNumbers) return;
                         ++told;
                         detail = text.toStdString();
                     });
    boundaryWith("78,45");
    EXPECT_EQ(Shown("otkr"), "0") << "read as 78 it would open for 750 ms";
    ASSERT_TRUE(HasProblem(ProblemKind::kSensorNumbers));
    EXPECT_NE(detail.find("вероятно, 78.45 °C"), std::string::npos) << detail;
    EXPECT_NE(detail.find("насадки"), std::string::npos) << detail;
    boundaryWith("78,46");
    EXPECT_EQ(told, 1);
    boundaryWith("78.000");
    EXPECT_EQ(Shown("otkr"), "713");
    EXPECT_FALSE(HasProblem(ProblemKind::kSensorNumbers));
}

// A packing 25 °C under the threshold of 78 opens fully, as the law says, and the
// operator is told; with the wait ticked the valve stays shut and the log says when
// the wait began and ended.
TEST_F(SessionTest, APackingFarBelowItsThresholdIsToldAndMayHoldTheValve) {
    const auto boundaryWith = [&](const char* packing) {
        std::ofstream(dir_ / "temp.txt") << "12:00:00     30.000    " << packing << "    20.000\n";
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    };
    StartSession();
    boundaryWith("25.000");
    EXPECT_EQ(Shown("otkr"), "750");
    EXPECT_TRUE(HasProblem(ProblemKind::kPackingCold));
    EXPECT_EQ(WeightOf(ProblemKind::kPackingCold), ProblemWeight::kNotice);
    session_.reset();

    OperatorSettings settings;
    settings.waitForWarmUp = true;
    ASSERT_EQ(SaveSettings(settings, dir_.Path()), std::nullopt);
    StartSession();
    boundaryWith("25.000");
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_EQ(Shown("otb"), "0");
    EXPECT_TRUE(HasProblem(ProblemKind::kPackingCold));
    boundaryWith("78.000");
    EXPECT_EQ(Shown("otkr"), "713");
    EXPECT_FALSE(HasProblem(ProblemKind::kPackingCold));

    LogReader reader;
    reader.Feed(ReadFile(dir_ / kLogFileName));
    std::vector<LogEventKind> kinds;
    for (const LogEvent& event : reader.Events()) kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector{LogEventKind::WarmUpWaitStarted, LogEventKind::WarmUpWaitEnded}));
    const std::vector<LogEntry>& records = reader.Records();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[records.size() - 2].openTimePerCycle, 0) << "the held cycle's record: 0000";
}

// The operator's tick is saved at once, as the settings file's own line, and a restart
// finds it ticked and holds the valve while the packing is cold.
TEST_F(SessionTest, TheWarmUpWaitIsTickedInTheWindowSavedAtOnceAndRestored) {
    StartSession();
    auto* wait = Find<QCheckBox>("WarmUpWait");
    EXPECT_FALSE(wait->isChecked()) << "off unless the operator ticks it";
    EXPECT_EQ(wait->accessibleName(), "Ждать прогрева колонны");
    wait->click();
    EXPECT_TRUE(LoadSettings(dir_.Path()).settings.waitForWarmUp);
    EXPECT_NE(ReadFile(dir_ / kSettingsFileName).find("wait-for-warm-up=1\n"), std::string::npos);
    session_.reset();

    StartSession();
    EXPECT_TRUE(Find<QCheckBox>("WarmUpWait")->isChecked());
    std::ofstream(dir_ / "temp.txt") << "12:00:00     30.000    25.000    20.000\n";
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0") << "held while the packing is cold";

    Find<QCheckBox>("WarmUpWait")->click();
    EXPECT_FALSE(LoadSettings(dir_.Path()).settings.waitForWarmUp);
    std::ofstream(dir_ / "temp.txt") << "12:00:00     30.000    25.000    20.000\n";
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "750") << "no longer held";
}

// «Запомнить» sets the packing threshold from the last boundary's average, as the
// operator's spinner would (T2(2) follows, the record's field with it), and takes the
// pressure of that moment as the reference. It is refused, with the reason in its
// tooltip, before the first boundary and after one without a packing reading.
TEST_F(SessionTest, RememberTakesThePackingThresholdFromTheLastCyclesAverage) {
    long long now = 1766671200;
    const auto pressureNow = [&](double hectopascals) {
        ASSERT_EQ(ReplacePressureFile(dir_ / "pressure.txt", {hectopascals, now}), 0);
    };
    const auto boundaryWith = [&](const char* packing) {
        std::ofstream(dir_ / "temp.txt") << "12:00:00     70.000    " << packing << "    20.000\n";
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    };
    pressureNow(1013.2);
    CreateSession("none");
    session_->UseWallClock([&] { return now; });
    session_->Start();
    auto* remember = Find<QPushButton>("Remember");
    EXPECT_FALSE(remember->isEnabled());
    EXPECT_NE(remember->toolTip().indexOf(QStringLiteral("ни один цикл")), -1)
        << remember->toolTip().toStdString();
    EXPECT_EQ(remember->accessibleDescription(), remember->toolTip());
    EXPECT_EQ(Shown("PackingThreshold"), "1013.2 гПа, порог 78.00 °C");

    boundaryWith("78.450");
    EXPECT_EQ(LoadSettings(dir_.Path()).settings.referencePressure, 1013.2) << "the first fresh pressure";
    ASSERT_TRUE(remember->isEnabled());
    EXPECT_EQ(remember->toolTip().toStdString(),
              "Порог насадки станет 78.4 °C: средняя температура насадки за последний цикл — "
              "78.45 °C; с ним клапан будет открываться на 285 мс");

    now += 600;
    pressureNow(1003.2);
    session_->RunPeriodTick();
    EXPECT_EQ(Shown("PackingThreshold"), "1003.2 гПа, порог 77.74 °C") << "corrected, before a boundary";
    EXPECT_EQ(Shown("T2(2)"), "78") << "the operator's own threshold";
    remember->click();
    EXPECT_EQ(Find<SetpointSpinner>("V(2)")->Position(), 784);
    EXPECT_EQ(Shown("T2(2)"), "78.4");
    EXPECT_EQ(LoadSettings(dir_.Path()).settings.referencePressure, 1003.2) << "the pressure of the click";
    EXPECT_EQ(Shown("PackingThreshold"), "1003.2 гПа, порог 78.40 °C");
    session_->Window().close();
    const std::vector<LogEntry> records = [&] {
        LogReader reader;
        reader.Feed(ReadFile(dir_ / kLogFileName));
        return reader.Records();
    }();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().packingThreshold, 78.4);
    session_.reset();

    CreateSession("none");
    session_->UseWallClock([&] { return now; });
    session_->Start();
    boundaryWith("5.000");  // the packing's sensor not read
    EXPECT_FALSE(Find<QPushButton>("Remember")->isEnabled());
    EXPECT_NE(Find<QPushButton>("Remember")->toolTip().indexOf(QStringLiteral("нет верного показания")), -1);
    Find<QPushButton>("Remember")->click();
    EXPECT_EQ(Shown("T2(2)"), "78.4") << "a disabled button changes nothing";
}

// A packing steady a few hundredths above a tenth: «Запомнить» sets the tenth below it,
// never the one above, where the law would open the valve fully; its tooltip names the
// open time the next boundary gives with it, judged from the pressure of the click (the
// weather has moved the correction away from the old reference before each click).
TEST_F(SessionTest, RememberKeepsThePackingAboveItsNewThresholdAndSaysTheOpenTime) {
    long long now = 1766671200;
    double pressure = 1013.2;
    const auto boundaryWith = [&](const char* packing) {
        ASSERT_EQ(ReplacePressureFile(dir_ / "pressure.txt", {pressure, now}), 0);
        std::ofstream(dir_ / "temp.txt") << "12:00:00     70.000    " << packing << "    20.000\n";
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    };
    CreateSession("none");
    session_->UseWallClock([&] { return now; });
    session_->Start();
    auto* remember = Find<QPushButton>("Remember");
    const char* averages[] = {"78.25", "78.259", "78.26", "78.27", "78.28", "78.29", "78.95", "79.99", "78.05"};
    for (const char* average : averages) {
        SCOPED_TRACE(average);
        now += 600;
        pressure += pressure > 1010 ? -10 : 10;
        boundaryWith(average);
        ASSERT_TRUE(remember->isEnabled());
        const std::string tip = remember->toolTip().toStdString();
        const std::size_t said = tip.find("открываться на ");
        ASSERT_NE(said, std::string::npos) << tip;
        const std::string openTime = tip.substr(said + std::string("открываться на ").size());
        remember->click();
        EXPECT_LE(LenientNumber(Shown("T2(2)")), LenientNumber(average));
        EXPECT_GT(LenientNumber(Shown("T2(2)")), LenientNumber(average) - 0.1);
        boundaryWith(average);
        EXPECT_EQ(Shown("otkr") + " мс", openTime) << tip;
        EXPECT_LT(LenientNumber(Shown("otkr")), 750) << "the valve opened fully";
    }
}

// The packing at 77.9 °C, 0.1 below its threshold, opens fully at the pressure the
// threshold was set at; after the barometer fell 10 hPa the azeotrope boils 0.26 °C
// lower, and the same packing lies above the corrected threshold.
TEST_F(SessionTest, AFallingBarometerLowersThePackingThreshold) {
    long long now = 1766671200;
    const auto pressureNow = [&](double hectopascals) {
        ASSERT_EQ(ReplacePressureFile(dir_ / "pressure.txt", {hectopascals, now}), 0);
    };
    const auto boundary = [&] {
        std::ofstream(dir_ / "temp.txt") << "12:00:00  70.000    77.900      20.000\n";
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    };
    pressureNow(1013.2);
    CreateSession("none");
    session_->UseWallClock([&] { return now; });
    session_->Start();
    boundary();
    EXPECT_EQ(Shown("otkr"), "750");
    EXPECT_EQ(LoadSettings(dir_.Path()).settings.referencePressure, 1013.2) << "the first fresh pressure";

    now += 600;  // ten minutes later
    pressureNow(1003.2);
    boundary();
    EXPECT_EQ(Shown("otkr"), "121");
    EXPECT_EQ(Shown("T2(2)"), "78") << "the operator's threshold stays as set";

    pressureNow(1000.0);  // 3.2 hPa within a minute: no weather does that
    boundary();
    EXPECT_EQ(Shown("otkr"), "750");
    EXPECT_TRUE(HasProblem(ProblemKind::kPressureRefused));

    LogReader reader;
    reader.Feed(ReadFile(dir_ / kLogFileName));
    std::vector<std::string> corrections;
    for (const LogEvent& event : reader.Events()) {
        if (event.kind == LogEventKind::PressureCorrection) corrections.push_back(event.text.substr(0, 9));
    }
    EXPECT_EQ(corrections, (std::vector<std::string>{"77.74 °C", "78.00 °C"}));
}

// A reference of -1013 hPa gave the law a threshold of NaN, which no packing is below:
// the valve stayed shut without a word. A damaged setting, or a settings file that is
// none, is now refused at the start with a yellow line in the window's strip, and the
// take-off goes on by the defaults.
TEST_F(SessionTest, ADamagedSettingIsToldInYellowAndTheTakeOffGoesOn) {
    const struct {
        const char* name;
        std::function<void()> damage;
        const char* said;  // in the problem's detail
    } cases[] = {
        {"a negative reference",
         [&] { testing::WriteFile(dir_ / kSettingsFileName, "reference-pressure-hpa=-1013.0\n"); },
         "reference-pressure-hpa=«-1013.0»"},
        {"no number",
         [&] { testing::WriteFile(dir_ / kSettingsFileName, "reference-pressure-hpa=nan\n"); },
         "reference-pressure-hpa=«nan»"},
        {"a directory", [&] { fs::create_directories(dir_ / kSettingsFileName / "inside"); },
         "settings.txt.bad"},
    };
    const long long now = 1766671200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session_.reset();
        fs::remove_all(dir_ / kSettingsFileName);
        fs::remove_all(dir_ / "settings.txt.bad");
        c.damage();
        ASSERT_EQ(ReplacePressureFile(dir_ / "pressure.txt", {1013.2, now}), 0);
        CreateSession("none");
        session_->UseWallClock([&] { return now; });
        session_->Start();

        const QLabel* shown = nullptr;
        for (const QLabel* line : Find<QWidget>("Problems")->findChildren<QLabel*>()) {
            if (line->text() == QStringLiteral("Настройки по умолчанию")) shown = line;
        }
        ASSERT_NE(shown, nullptr) << Title();
        EXPECT_NE(shown->toolTip().toStdString().find(c.said), std::string::npos)
            << shown->toolTip().toStdString();
        EXPECT_EQ(shown->palette().color(QPalette::Window), QColor(0xFF, 0xE0, 0x40)) << "yellow";

        std::ofstream(dir_ / "temp.txt") << "12:00:00  70.000    77.900      20.000\n";
        for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
        EXPECT_EQ(Shown("otkr"), "750") << "the packing below its threshold opens the valve";
        EXPECT_EQ(Shown("PackingThreshold"), "1013.2 гПа, порог 78.00 °C");
        EXPECT_FALSE(HasProblem(ProblemKind::kSave));
        EXPECT_EQ(LoadSettings(dir_.Path()).settings.referencePressure, 1013.2)
            << "the first fresh pressure, saved over what was refused";
    }
}

TEST_F(SessionTest, WithoutABarometerNothingChanges) {
    StartSession();
    std::ofstream(dir_ / "temp.txt") << "12:00:00  70.000    77.900      20.000\n";
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "750");
    EXPECT_FALSE(HasProblem(ProblemKind::kPressureStale));
    EXPECT_FALSE(fs::exists(dir_ / kSettingsFileName));
    EXPECT_EQ(ReadFile(dir_ / kLogFileName).find("#!"), std::string::npos);
}

TEST_F(SessionTest, AWorkingDirectoryThatCannotBeWrittenIsReportedAtStart) {
    ControlState saved;
    saved.ml = "12.34";
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));
    fs::permissions(dir_.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    {
        const testing::OrdinaryUser user;
        StartSession();
    }
    EXPECT_EQ(Shown("ml"), "12.34") << "the start goes on";
    EXPECT_TRUE(session_->Problems().Has(ProblemKind::kSave));
    EXPECT_EQ(Records(kLogFileName).size(), 1u) << "the probe writes nothing";
}

// Whoever started the program learns from its exit status that the last state is not on
// the disk.
TEST_F(SessionTest, TheExitStatusSaysWhetherTheLastSaveFailed) {
    StartSession();
    EXPECT_EQ(session_->ExitStatus(), 0);
    fs::remove(kStateFileName);
    fs::create_directories(fs::path(kStateFileName) / "inside");
    session_->Window().close();
    EXPECT_EQ(session_->ExitStatus(), 1);
    session_.reset();

    fs::remove_all(kStateFileName);
    StartSession();
    session_->Window().close();
    EXPECT_EQ(session_->ExitStatus(), 0);
}

// Points ALSA's default device at `device` for the life of the object: none that opens,
// or a file that takes every sample.
class AlsaDefaultDevice {
public:
    static constexpr const char* kNone = "pcm.!default { type hw; card 99 }\n";

    AlsaDefaultDevice(const fs::path& dir, const std::string& device) : config_(dir / "asound.conf") {
        Use(device);
    }
    ~AlsaDefaultDevice() {
        unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }
    // ALSA keeps its configuration once read, so it is dropped for the new one.
    void Use(const std::string& device) {
        std::ofstream(config_) << device;
        setenv("ALSA_CONFIG_PATH", config_.c_str(), 1);
        snd_config_update_free_global();
    }
    static std::string File(const fs::path& file) {
        return "pcm.!default { type file; slave.pcm { type null }; file \"" + file.string() +
               "\"; format \"raw\" }\n";
    }

private:
    fs::path config_;
};

// No tick has reached the alarm volume, yet ticking `Che` finds at once that no sound
// could play; unticking clears it, and so does a sound that plays after all.
TEST_F(SessionTest, AnAlarmWithoutSoundIsAProblemFromTheMomentItIsSwitchedOn) {
    AlsaDefaultDevice device(dir_.Path(), AlsaDefaultDevice::kNone);
    ControlState saved;
    MoveSpinner(saved, kAlarmVolumeSpinner, 0);  // every tick reaches it
    ASSERT_FALSE(SaveAndLog(saved, dir_.Path()));
    StartSession();
    auto* che = Find<QCheckBox>("Che");

    const std::string periods = Shown("cici");
    che->click();
    EXPECT_TRUE(WaitForDelivery([&] { return HasProblem(ProblemKind::kAlarmSilent); })) << Title();
    EXPECT_EQ(Shown("cici"), periods) << "found by a tick, not by the switching on";
    che->click();
    EXPECT_FALSE(HasProblem(ProblemKind::kAlarmSilent)) << Title();

    che->click();
    ASSERT_TRUE(WaitForDelivery([&] { return HasProblem(ProblemKind::kAlarmSilent); })) << Title();
    device.Use(AlsaDefaultDevice::File(dir_ / "played.raw"));
    session_->RunPeriodTick();
    EXPECT_TRUE(WaitForDelivery([&] { return !HasProblem(ProblemKind::kAlarmSilent); })) << Title();
    EXPECT_TRUE(fs::exists(dir_ / "played.raw"));
}

// A dephlegmator at 85 °C against its 78.0 with «Включение будильника» unticked: the
// boundary raises the overheating first among the problems, writes its event line and
// sounds the siren; the button beside the problem (named for a screen reader, reached
// by Tab) silences it and the problem stays until a boundary at or below the
// threshold, which writes the end's event line. (The repeated siren is the real
// program's, in its own test: the player takes no new sound while one plays.)
TEST_F(SessionTest, AnOverheatingSoundsUntilSilencedAndStaysUntilTheDephlegmatorCools) {
    AlsaDefaultDevice device(dir_.Path(), AlsaDefaultDevice::File(dir_ / "played.raw"));
    const std::size_t sirenBytes = OverheatTone().interleaved.size() * sizeof(std::int16_t);
    StartSession();
    ASSERT_FALSE(session_->Window().findChild<QCheckBox*>("Che")->isChecked());
    std::ofstream(dir_ / "temp.txt") << "12:00:00     85.000    78.000    20.000\n";
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();

    ASSERT_TRUE(HasProblem(ProblemKind::kOverheat));
    EXPECT_TRUE(Title().starts_with("Перегрев дефлегматора (+")) << Title();
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_NE(ReadFile(dir_ / kLogFileName)
                  .find(" overheat средняя температура дефлегматора 85 °C выше порога 78 °C, "
                        "отбор остановлен\r\n"),
              std::string::npos)
        << ReadFile(dir_ / kLogFileName);
    EXPECT_TRUE(WaitForDelivery([&] { return ReadFile(dir_ / "played.raw").size() >= sirenBytes; }));
    EXPECT_EQ(ReadFile(dir_ / "played.raw"),
              std::string(reinterpret_cast<const char*>(OverheatTone().interleaved.data()),
                          sirenBytes));

    auto* silence = Find<QPushButton>("ProblemAction");
    ASSERT_NE(silence, nullptr);
    EXPECT_EQ(silence->accessibleName(), "Выключить звук перегрева дефлегматора");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&session_->Window()));
    Find<QPushButton>("ProgramSettings")->setFocus();  // the window's last control
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), silence) << "Tab goes on to the button";
    QTest::keyClick(silence, Qt::Key_Space);
    EXPECT_TRUE(WaitForDelivery([&] {
        return session_->Window().findChild<QPushButton*>("ProblemAction") == nullptr;
    }));
    EXPECT_TRUE(HasProblem(ProblemKind::kOverheat)) << "the problem stays";
    EXPECT_TRUE(Find<QLabel>("Problem")->toolTip().endsWith("Звук перегрева выключен до конца перегрева."))
        << Find<QLabel>("Problem")->toolTip().toStdString();

    std::ofstream(dir_ / "temp.txt") << "12:00:30     77.500    78.000    20.000\n";
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();
    EXPECT_FALSE(HasProblem(ProblemKind::kOverheat));
    EXPECT_NE(ReadFile(dir_ / kLogFileName)
                  .find(" overheat-end средняя температура дефлегматора 77.5 °C не выше порога "
                        "78 °C\r\n"),
              std::string::npos)
        << ReadFile(dir_ / kLogFileName);
}

// A heater's permit output whose writes the test watches, and which fails or reads
// back changed when the test says so.
class WatchedHeater : public ValveOutput {
public:
    bool Write(std::uint8_t value) override {
        if (failing) return false;
        level = value;
        return true;
    }
    bool IsOpen() const override { return true; }
    std::string Problem() const override { return failing ? "порт нагрева отказал" : ""; }
    std::string LineChange() override {
        return changed ? "линия RTS порта /dev/ttyUSB0 была изменена другой программой" : "";
    }

    std::atomic<int> level = -1;  // none written yet
    std::atomic<bool> failing = false;
    std::atomic<bool> changed = false;
};

// The heating permit given in the window and withdrawn by each cause: the heater written
// off, the red problem with the reason, the event line; and while a cause lasts the
// window's control cannot give it again.
class HeaterSessionTest : public SessionTest {
protected:
    void StartWithHeater(const char* valvePort = "none") {
        auto heater = std::make_unique<WatchedHeater>();
        heater_ = heater.get();
        CreateSession(valvePort, nullptr, {}, std::move(heater));
        session_->UseWallClock([this] { return utcNow_; });
        session_->Start();
        ASSERT_TRUE(WaitForDelivery([&] { return heater_->level == 0; })) << "off at the start";
        ASSERT_FALSE(Find<QCheckBox>("Heater")->isChecked());
        ASSERT_EQ(Shown("HeaterState"), "выключен");
    }

    // The operator's click on «Нагрев разрешён»; whether the permit was given.
    bool Give() {
        Find<QCheckBox>("Heater")->click();
        if (!Find<QCheckBox>("Heater")->isChecked()) return false;
        return Shown("HeaterState") == "разрешён" &&
               WaitForDelivery([&] { return heater_->level == 1; });
    }

    // The timing thread may write a changed line off before the loop hears of it: the
    // withdrawal is done once its reason is shown too.
    bool WithdrawnFor(const std::string& reason) {
        const bool off = WaitForDelivery([&] {
            return heater_->level == 0 && ProblemDetail().find(reason) != std::string::npos;
        });
        const std::string detail = ProblemDetail();
        EXPECT_NE(detail.find(reason), std::string::npos) << detail;
        EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" heater-off " + reason), std::string::npos)
            << ReadFile(dir_ / kLogFileName);
        return off && !Find<QCheckBox>("Heater")->isChecked() && Shown("HeaterState") == "выключен";
    }

    std::string ProblemDetail() {
        for (const ShownProblem& problem : session_->Problems().Current()) {
            if (problem.title == QStringLiteral("Нагрев выключен")) return problem.detail.toStdString();
        }
        return {};
    }

    // Ticks until the cycle's boundary has judged the sensor file.
    void RunCycle() {
        session_->RunPeriodTick();
        while (Shown("ciklov") != "0") session_->RunPeriodTick();
    }

    void WriteSensorLine(const char* line) { std::ofstream(dir_ / "temp.txt") << line << "\n"; }
    // As the logger writes: one line more.
    void AppendSensorLine(const char* line) {
        std::ofstream(dir_ / "temp.txt", std::ios::app) << line << "\n";
    }

    // The flow meter's reading, `age` seconds old by the session's wall clock.
    void WriteFlow(double litresPerMinute, long long age = 0) {
        ASSERT_EQ(ReplaceTimedValueFile(dir_ / "flow.txt", {litresPerMinute, utcNow_ - age}), 0);
    }

    WatchedHeater* heater_ = nullptr;
    long long utcNow_ = 1766671200;
};

TEST_F(HeaterSessionTest, AnOverheatedDephlegmatorWithdrawsThePermitUntilItCoolsAndItIsGivenAgain) {
    StartWithHeater();
    RunCycle();  // the first boundary of a start
    ASSERT_TRUE(Give());
    WriteSensorLine("12:00:00     85.000    78.000    20.000");
    RunCycle();
    EXPECT_TRUE(WithdrawnFor("перегрев дефлегматора: среднее за цикл 85 °C выше порога 78 °C"));
    EXPECT_TRUE(HasProblem(ProblemKind::kHeaterOff));
    EXPECT_TRUE(Title().starts_with("Перегрев дефлегматора (+")) << "the overheating comes first";

    EXPECT_FALSE(Give()) << "refused while it lasts";
    EXPECT_NE(ProblemDetail().find("Нагрев не разрешён: перегрев дефлегматора"), std::string::npos)
        << ProblemDetail();
    WriteSensorLine("12:00:00     70.000    78.000    20.000");
    RunCycle();
    EXPECT_NE(ProblemDetail().find("устранено: перегрев"), std::string::npos) << ProblemDetail();
    EXPECT_EQ(heater_->level, 0) << "a cooled dephlegmator does not permit by itself";
    EXPECT_TRUE(Give());
    EXPECT_FALSE(HasProblem(ProblemKind::kHeaterOff));
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" heater-on "), std::string::npos);
}

// Nothing boils while the heating is not permitted: the take-off is closed from the
// start, and from the very period of a withdrawal, nothing counted, as the warm-up wait
// closes it; permitted again, it waits for a boundary that finds the packing within
// 3 °C of its threshold, «Ждать прогрева колонны» unticked.
TEST_F(HeaterSessionTest, TheTakeOffIsClosedWhileTheHeatingIsNotPermittedAndUntilTheColumnIsWarm) {
    const fs::path trace = dir_ / "trace.txt";
    StartWithHeater(("trace:" + trace.string()).c_str());
    const char* warm = "12:00:00     70.000    78.000    20.000";
    WriteSensorLine(warm);
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "0") << "not permitted since the start";
    EXPECT_EQ(Shown("ml"), "0");

    ASSERT_TRUE(Give());
    WriteSensorLine("12:00:00     70.000    74.900    20.000");
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "0") << "permitted, but the packing is cold";
    EXPECT_EQ(Shown("ml"), "0");
    const auto problems = session_->Problems().Current();
    EXPECT_TRUE(std::ranges::any_of(problems, [](const ShownProblem& problem) {
        return problem.title == "Насадка намного ниже порога" && problem.detail.contains("Клапан закрыт");
    })) << "told as closed, not as opened fully";
    EXPECT_TRUE(testing::TracePulses(ReadFile(trace)).empty());
    WriteSensorLine(warm);
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "713") << "warm again";
    ASSERT_TRUE(TraceOpened(trace));

    session_->RunPeriodTick();
    Find<QCheckBox>("Heater")->click();  // withdrawn within the cycle
    EXPECT_EQ(Shown("otkr"), "0") << "at once";
    ASSERT_TRUE(TraceEndsClosed(trace));
    const std::size_t openings = testing::TracePulses(ReadFile(trace)).size();
    const std::string counted = Shown("ml");
    WriteSensorLine(warm);
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_EQ(Shown("ml"), counted) << "nothing counted from the withdrawal on";
    ASSERT_TRUE(TraceEndsClosed(trace));
    EXPECT_EQ(testing::TracePulses(ReadFile(trace)).size(), openings) << ReadFile(trace);

    LogReader log;
    log.Feed(ReadFile(dir_ / kLogFileName));
    std::vector<LogEventKind> kinds;
    for (const LogEvent& event : log.Events()) kinds.push_back(event.kind);
    EXPECT_EQ(kinds, (std::vector{LogEventKind::HeaterHold, LogEventKind::HeaterPermitted,
                                  LogEventKind::HeaterHoldEnded, LogEventKind::HeaterStopped,
                                  LogEventKind::HeaterHold}));
    ASSERT_GE(log.Records().size(), 4u);
    EXPECT_EQ(log.Records().back().openTimePerCycle, 0) << "the held cycle's record: 0000";
}

// A boundary without a valid dephlegmator reading ends no overheating, so the permit
// stays refused while the episode lasts.
TEST_F(HeaterSessionTest, ABoundaryWithoutADephlegmatorReadingKeepsTheOverheatingsCause) {
    StartWithHeater();
    ASSERT_TRUE(Give());
    WriteSensorLine("12:00:00     85.000    78.000    20.000");
    RunCycle();
    ASSERT_TRUE(WithdrawnFor("перегрев дефлегматора"));
    WriteSensorLine("12:00:00      5.000    78.000    20.000");  // a dephlegmator not read
    RunCycle();
    EXPECT_FALSE(Give());
    EXPECT_NE(ProblemDetail().find("Нагрев не разрешён: перегрев дефлегматора не кончился"), std::string::npos)
        << ProblemDetail();
}

// The phone's stop pauses a run in progress as well, and it goes on only by the
// operator's hand in the window.
TEST_F(HeaterSessionTest, APressOnThePhonePausesTheRunProgram) {
    StartWithHeater();
    WriteSensorLine("12:00:00     70.000    78.200    90.000");
    RunCycle();
    ASSERT_TRUE(Give());
    emit session_->Window().Program().StartAsked(3);  // «с тела»
    ASSERT_EQ(Find<QPushButton>("ProgramMain")->text(), QStringLiteral("Пауза"));

    ASSERT_FALSE(WritePhoneStops(dir_.Path(), {"press-1"}));
    session_->RunPeriodTick();
    EXPECT_TRUE(WithdrawnFor("остановлено с телефона"));
    EXPECT_TRUE(HasProblem(ProblemKind::kProgramPaused));
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" program-pause остановлено с телефона"), std::string::npos)
        << ReadFile(dir_ / kLogFileName);
    EXPECT_EQ(Find<QPushButton>("ProgramMain")->text(), QStringLiteral("Продолжить"));
}

// The run program in the session: paused by an overheating, told in the strip and the
// log; at its «Конец» it withdraws the heating permit, which it never gives.
TEST_F(HeaterSessionTest, TheRunProgramPausesAtAnOverheatingAndWithdrawsThePermitAtItsEnd) {
    StartWithHeater();
    WriteSensorLine("12:00:00     70.000    78.200    90.000");
    RunCycle();
    ASSERT_TRUE(Give());
    ProgramFrame& frame = session_->Window().Program();
    emit frame.StartAsked(3);  // «с тела»
    ASSERT_NE(ReadFile(dir_ / kLogFileName).find(" stage Тело: прогон начат оператором с этой стадии"),
              std::string::npos)
        << ReadFile(dir_ / kLogFileName);
    EXPECT_EQ(Find<QPushButton>("ProgramMain")->text(), QStringLiteral("Пауза"));

    WriteSensorLine("12:00:00     85.000    78.200    90.000");
    RunCycle();
    EXPECT_TRUE(HasProblem(ProblemKind::kProgramPaused));
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" program-pause перегрев дефлегматора: среднее за цикл 85 °C"),
              std::string::npos)
        << ReadFile(dir_ / kLogFileName);
    EXPECT_EQ(Find<QPushButton>("ProgramMain")->text(), QStringLiteral("Продолжить"));
    EXPECT_EQ(Shown("otkr"), "0");

    WriteSensorLine("12:00:00     70.000    78.200    90.000");
    RunCycle();
    ASSERT_TRUE(Give());
    emit frame.NextAsked();  // to the tails' jar
    EXPECT_TRUE(HasProblem(ProblemKind::kJarChange));
    emit frame.NextAsked();  // the jar changed: the tails
    emit frame.NextAsked();  // their end
    EXPECT_TRUE(WithdrawnFor("прогон окончен"));
    EXPECT_TRUE(HasProblem(ProblemKind::kRunEnded));
    EXPECT_FALSE(HasProblem(ProblemKind::kJarChange));
}

// Whatever stops the heating or the cooling stops the run with it, one way for all: the
// program pauses, told in the strip and the log, and goes on only when the operator
// resumes it. Given again after a withdrawal, the heating holds the take-off until the
// packing is back within 3 °C of its threshold, whatever the stage wants, and the held
// time is no progress of the stage. The program's own «Конец» pauses nothing.
TEST_F(HeaterSessionTest, TheRunProgramPausesWheneverTheHeatingOrTheCoolingIsStopped) {
    using namespace std::chrono_literals;
    StartWithHeater();
    // Every cycle reads a line of its own, as the logger writes them.
    const auto cycleWith = [&](double packing) {
        WriteSensorLine(("12:00:00     70.000    " + RoundedText(packing, 3) + "    90.000").c_str());
        RunCycle();
    };
    cycleWith(78.2);
    ASSERT_TRUE(Give());
    ProgramFrame& frame = session_->Window().Program();
    emit frame.StartAsked(3);  // «с тела»
    auto at = CoolingWaterWatch::Clock::now();
    struct Case {
        const char* name;
        std::function<void()> stop, recover;
        std::string why;
    };
    const Case cases[] = {
        {"the cooling water stops",
         [&] {
             WriteFlow(0.1);
             session_->LookAtCoolingWater(at);
             session_->LookAtCoolingWater(at += 2s);
         },
         [&] {
             WriteFlow(0.9);
             session_->LookAtCoolingWater(at += 1s);
         },
         "нет воды охлаждения: расход воды охлаждения 0.1 л/мин"},
        {"the operator takes the permit back", [&] { Find<QCheckBox>("Heater")->click(); }, [] {},
         "разрешение нагрева снято: оператор выключил нагрев в окне"},
        {"the heater's line changed from outside",
         [&] {
             heater_->changed = true;
             session_->RunPeriodTick();
             EXPECT_TRUE(WithdrawnFor("Линия нагрева изменена"));
         },
         [&] {
             heater_->changed = false;
             session_->RunPeriodTick();
         },
         "разрешение нагрева снято: линия нагрева изменена"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.stop();
        EXPECT_TRUE(WaitForDelivery([&] { return HasProblem(ProblemKind::kProgramPaused); }));
        EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" program-pause " + c.why), std::string::npos)
            << ReadFile(dir_ / kLogFileName);
        EXPECT_EQ(Shown("otkr"), "0");
        c.recover();
        cycleWith(78.2);
        EXPECT_TRUE(HasProblem(ProblemKind::kProgramPaused)) << "until the operator resumes it";
        ASSERT_TRUE(Give());
        emit frame.ResumeAsked();
        EXPECT_FALSE(HasProblem(ProblemKind::kProgramPaused));
        cycleWith(78.2);
    }

    Find<QCheckBox>("Heater")->click();
    ASSERT_TRUE(Give());
    emit frame.ResumeAsked();
    cycleWith(74.9);  // the column cooled while it was off
    const std::optional<program::RunRecord> held = LoadRunRecord(dir_.Path());
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->paused);
    for (int cycle = 0; cycle < 3; ++cycle) cycleWith(74.9);
    EXPECT_EQ(Shown("otkr"), "0") << "the heating's hold wins over the body's law";
    EXPECT_EQ(LoadRunRecord(dir_.Path())->stageSeconds, held->stageSeconds) << "a held cycle is no progress";
    EXPECT_GT(LoadRunRecord(dir_.Path())->runSeconds, held->runSeconds);
    cycleWith(78.2);
    cycleWith(78.2);
    EXPECT_NE(Shown("otkr"), "0");
    EXPECT_GT(LoadRunRecord(dir_.Path())->stageSeconds, held->stageSeconds);

    emit frame.NextAsked();  // to the tails' jar
    emit frame.NextAsked();  // the jar changed: the tails
    emit frame.NextAsked();  // their end
    EXPECT_TRUE(WithdrawnFor("прогон окончен"));
    EXPECT_FALSE(LoadRunRecord(dir_.Path())->paused);
    EXPECT_FALSE(HasProblem(ProblemKind::kProgramPaused));
}

// Without a heater output there is no permit to withdraw: the failing cooling's cut of
// the take-off pauses the run all the same.
TEST_F(HeaterSessionTest, WithoutAHeaterOutputTheRunPausesWhenTheWaterStops) {
    using namespace std::chrono_literals;
    CreateSession("none");
    session_->UseWallClock([this] { return utcNow_; });
    session_->Start();
    WriteSensorLine("12:00:00     70.000    78.200    90.000");
    RunCycle();
    emit session_->Window().Program().StartAsked(3);  // «с тела»
    ASSERT_FALSE(HasProblem(ProblemKind::kProgramPaused));
    const auto at = CoolingWaterWatch::Clock::now();
    WriteFlow(0.1);
    session_->LookAtCoolingWater(at);
    session_->LookAtCoolingWater(at + 2s);
    EXPECT_TRUE(HasProblem(ProblemKind::kProgramPaused));
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" program-pause нет воды охлаждения: "), std::string::npos)
        << ReadFile(dir_ / kLogFileName);
}

TEST_F(HeaterSessionTest, TwoBoundariesWithoutADephlegmatorReadingWithdrawThePermit) {
    StartWithHeater();
    ASSERT_TRUE(Give());
    RunCycle();  // no sensor file
    EXPECT_EQ(heater_->level, 1) << "one cycle without a reading is not yet lost";
    WriteSensorLine("12:00:00      5.000    78.000    20.000");  // a dephlegmator not read
    RunCycle();
    EXPECT_TRUE(WithdrawnFor("дефлегматор не виден: два цикла подряд без верного показания"));
    EXPECT_FALSE(Give());
}

// Two readings over the threshold in the middle of a cycle: the heating is cut at that
// period's tick, with the overheating's problem, siren and event lines, long before the
// boundary, and the permit is refused until the first boundary of a cycle without such
// readings has ended the episode.
TEST_F(HeaterSessionTest, TwoReadingsOverTheThresholdCutTheHeaterBeforeTheBoundary) {
    StartWithHeater();
    ASSERT_TRUE(Give());
    WriteSensorLine("12:00:00     70.000    78.000    20.000");
    RunCycle();

    AppendSensorLine("12:00:02     70.000    78.000    20.000");
    AppendSensorLine("12:00:04     79.000    78.000    20.000");
    session_->RunPeriodTick();
    EXPECT_EQ(heater_->level, 1) << "one reading over is not yet an overheating";
    AppendSensorLine("12:00:06     79.000    78.000    20.000");
    session_->RunPeriodTick();
    ASSERT_EQ(Shown("ciklov"), "2") << "still in the cycle";
    EXPECT_TRUE(WithdrawnFor("перегрев дефлегматора: температура дефлегматора 79 °C выше порога 78 °C "
                             "два показания подряд"));
    EXPECT_TRUE(HasProblem(ProblemKind::kOverheat));
    const std::string log = ReadFile(dir_ / kLogFileName);
    const std::size_t overheat = log.find(" overheat температура дефлегматора 79 °C выше порога 78 °C два "
                                          "показания подряд, отбор остановлен\r\n");
    ASSERT_NE(overheat, std::string::npos) << log;
    EXPECT_GT(log.find(" heater-off перегрев дефлегматора"), overheat) << "the cause first, then the withdrawal";
    EXPECT_TRUE(fs::exists(dir_ / "temp.txt")) << "the boundary has not taken the file";

    AppendSensorLine("12:00:08     70.000    78.000    20.000");
    RunCycle();
    EXPECT_EQ(Shown("T(1)"), "74.5");
    EXPECT_TRUE(HasProblem(ProblemKind::kOverheat)) << "the cycle had such readings";
    EXPECT_FALSE(Give()) << "refused while it lasts";

    WriteSensorLine("12:00:30     70.000    78.000    20.000");
    RunCycle();
    EXPECT_FALSE(HasProblem(ProblemKind::kOverheat));
    EXPECT_TRUE(Give());
}

// Between two ticks the look every 500 ms judges the lines the logger has appended since
// the last look: two readings over the threshold cut the heater at that look, before the
// next tick.
TEST_F(HeaterSessionTest, TwoReadingsOverTheThresholdCutTheHeaterAtTheLookBetweenTwoTicks) {
    StartWithHeater();
    ASSERT_TRUE(Give());
    WriteSensorLine("12:00:00     70.000    78.000    20.000");
    RunCycle();
    using namespace std::chrono_literals;
    const auto tick = PeriodGrid::Clock::now();
    session_->RunPeriodTick(tick);
    // The period timer may tick while the test waits for the heater's line.
    int ticks = 0;
    const QObject counter;
    QObject::connect(session_.get(), &Session::PeriodBegins, &counter, [&] { ++ticks; });

    AppendSensorLine("12:00:02     79.000    78.000    20.000");
    AppendSensorLine("12:00:04     79.000    78.000    20.000");
    session_->LookAtCooling(tick + 500ms);
    std::optional<int> ticksBeforeTheCut;
    ASSERT_TRUE(WaitForDelivery([&] {
        if (heater_->level == 0) ticksBeforeTheCut = ticks;
        return ticksBeforeTheCut.has_value();
    }));
    EXPECT_EQ(ticksBeforeTheCut, 0) << "cut by a tick, not by the look";
    EXPECT_TRUE(WithdrawnFor("перегрев дефлегматора: температура дефлегматора 79 °C выше порога 78 °C "
                             "два показания подряд"));
    EXPECT_TRUE(HasProblem(ProblemKind::kOverheat));
}

// Without a heater output the same readings close the take-off by themselves: from the
// period that judged them, through the boundary whose average (74.5 °C) the law would
// open at, until the boundary of a cycle without such readings.
TEST_F(SessionTest, TwoReadingsOverTheThresholdCloseTheTakeOffUntilACycleWithoutThem) {
    StartSession();
    const auto append = [&](const char* line) { std::ofstream(dir_ / "temp.txt", std::ios::app) << line << "\n"; };
    const auto runCycle = [&] {
        session_->RunPeriodTick();
        while (Shown("ciklov") != "0") session_->RunPeriodTick();
    };
    WriteSensorFile();
    runCycle();
    ASSERT_EQ(Shown("otkr"), "713");

    append("12:00:02     70.000    78.000    20.000");
    append("12:00:04     79.000    78.000    20.000");
    append("12:00:06     79.000    78.000    20.000");
    session_->RunPeriodTick();
    EXPECT_EQ(Shown("otkr"), "0") << "closed from this period on";
    EXPECT_TRUE(HasProblem(ProblemKind::kOverheat));
    append("12:00:08     70.000    78.000    20.000");
    runCycle();
    EXPECT_EQ(Shown("T(1)"), "74.5");
    EXPECT_EQ(Shown("otkr"), "0") << "the law would open 713 ms";

    WriteSensorFile();
    runCycle();
    EXPECT_FALSE(HasProblem(ProblemKind::kOverheat));
    EXPECT_EQ(Shown("otkr"), "713");
}

// A flow meter on the cooling water: its flow below the minimum for 2 s cuts the heating
// and closes the take-off at once, and while it lasts the permit cannot be given; a flow
// file without a fresh reading is a yellow problem only, and without the file nothing
// is watched.
TEST_F(HeaterSessionTest, CoolingWaterBelowItsMinimumForTwoSecondsCutsTheHeater) {
    StartWithHeater();
    WriteSensorLine("12:00:00     70.000    78.000    20.000");
    RunCycle();
    ASSERT_TRUE(Give());
    using namespace std::chrono_literals;
    const auto at = CoolingWaterWatch::Clock::now();

    WriteFlow(0.1);
    session_->LookAtCoolingWater(at);
    session_->LookAtCoolingWater(at + 1500ms);
    EXPECT_EQ(heater_->level, 1) << "1.5 s is not yet a stop";
    session_->LookAtCoolingWater(at + 2s);
    EXPECT_TRUE(WithdrawnFor("нет воды охлаждения: расход воды охлаждения 0.1 л/мин ниже 0.3 л/мин "
                             "дольше 2 с"));
    EXPECT_TRUE(HasProblem(ProblemKind::kCoolingWater));
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" water-stopped расход воды охлаждения 0.1 л/мин"),
              std::string::npos)
        << ReadFile(dir_ / kLogFileName);
    EXPECT_FALSE(Give());

    WriteFlow(0.1, 10);
    session_->LookAtCoolingWater(at + 3s);
    EXPECT_TRUE(HasProblem(ProblemKind::kCoolingWaterStale));
    EXPECT_TRUE(HasProblem(ProblemKind::kCoolingWater)) << "an old reading says nothing of the water";
    EXPECT_FALSE(Give());

    WriteFlow(0.9);
    session_->LookAtCoolingWater(at + 4s);
    EXPECT_FALSE(HasProblem(ProblemKind::kCoolingWater));
    EXPECT_FALSE(HasProblem(ProblemKind::kCoolingWaterStale));
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" water-back расход воды охлаждения 0.9 л/мин не ниже"),
              std::string::npos);
    EXPECT_TRUE(Give());
    WriteSensorLine("12:00:30     70.000    78.000    20.000");
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "713") << "the take-off opens again at the boundary after";

    WriteFlow(0.1, 6);
    for (const auto later : {5s, 6s, 7s, 8s}) session_->LookAtCoolingWater(at + later);
    EXPECT_TRUE(HasProblem(ProblemKind::kCoolingWaterStale));
    EXPECT_FALSE(HasProblem(ProblemKind::kCoolingWater)) << "an old reading is never judged";
    fs::remove(dir_ / "flow.txt");
    session_->LookAtCoolingWater(at + 9s);
    EXPECT_FALSE(HasProblem(ProblemKind::kCoolingWaterStale)) << "no flow meter";
    EXPECT_EQ(heater_->level, 1);
}

TEST_F(HeaterSessionTest, AHeaterLineChangedFromOutsideWithdrawsThePermit) {
    StartWithHeater();
    ASSERT_TRUE(Give());
    heater_->changed = true;
    session_->RunPeriodTick();
    EXPECT_TRUE(WithdrawnFor("Линия нагрева изменена: линия RTS порта /dev/ttyUSB0"));
    heater_->changed = false;
    session_->RunPeriodTick();
    EXPECT_TRUE(Give()) << "the line holds again: the operator may permit";
}

// The heater may still be on when its line cannot be written: the operator is told to
// switch it off by hand, even with the permit off, and may permit only once a write has
// succeeded.
TEST_F(HeaterSessionTest, AFailedWriteTellsToSwitchTheHeaterOffByHandUntilAWriteSucceeds) {
    StartWithHeater();
    heater_->failing = true;
    session_->RunPeriodTick();
    ASSERT_TRUE(WaitForDelivery([&] { return HasProblem(ProblemKind::kHeaterOff); }));
    EXPECT_NE(ProblemDetail().find("порт нагрева отказал"), std::string::npos) << ProblemDetail();
    EXPECT_NE(ProblemDetail().find("выключите его вручную"), std::string::npos) << ProblemDetail();
    EXPECT_FALSE(Give());

    heater_->failing = false;
    session_->RunPeriodTick();
    ASSERT_TRUE(WaitForDelivery([&] { return ProblemDetail().find("устранено") != std::string::npos; }))
        << "until the operator permits again: " << ProblemDetail();
    EXPECT_TRUE(Give());
}

TEST_F(HeaterSessionTest, TakenBackByTheOperatorItIsOffAndNothingToWarnOf) {
    StartWithHeater();
    ASSERT_TRUE(Give());
    Find<QCheckBox>("Heater")->click();
    ASSERT_TRUE(WaitForDelivery([&] { return heater_->level == 0; }));
    EXPECT_FALSE(HasProblem(ProblemKind::kHeaterOff));
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" heater-off нагрев выключен оператором"),
              std::string::npos);
}

// The sleep's handler writes the heater off before it returns: the delay lock is given
// back right after.
TEST_F(HeaterSessionTest, ASleepWithdrawsThePermitBeforeTheDelayLockGoes) {
    ASSERT_TRUE(NoLocksHeld());
    StartWithHeater();
    ASSERT_TRUE(WaitForDelivery([] { return LockModesHeldBy("otbor") == Modes{"block", "delay"}; }));
    ASSERT_TRUE(Give());
    std::atomic<int> levelAtRelease = -1;
    testing::EmitPrepareForSleep(true);
    ASSERT_TRUE(WaitForDelivery([&] {
        if (LockModesHeldBy("otbor") != Modes{"block"}) return false;
        levelAtRelease = heater_->level.load();
        return true;
    }));
    EXPECT_EQ(levelAtRelease, 0);
    EXPECT_TRUE(WithdrawnFor("компьютер засыпает"));
    testing::EmitPrepareForSleep(false);
}

// The phone's button as otbor-mqtt hands it on: the permit withdrawn and the take-off
// closed at the next period, the red problem giving the reason, the event line; a press
// from before the start, or the same press seen again, does nothing; and only the
// operator's new permit lets the take-off go on.
TEST_F(HeaterSessionTest, APressOnThePhoneStopsTheHeatingAndTheTakeOffUntilThePermitIsGivenAgain) {
    ASSERT_FALSE(WritePhoneStops(dir_.Path(), {"before-the-start"}));
    StartWithHeater();
    RunCycle();  // the first boundary of a start
    ASSERT_TRUE(Give());
    WriteSensorFile();
    RunCycle();
    ASSERT_EQ(Shown("otkr"), "713");
    EXPECT_EQ(heater_->level, 1) << "a press from before the start does nothing";

    ASSERT_FALSE(WritePhoneStops(dir_.Path(), {"press-1", "before-the-start"}));
    session_->RunPeriodTick();
    EXPECT_TRUE(WithdrawnFor("остановлено с телефона"));
    EXPECT_EQ(Shown("otkr"), "0") << "closed at once";
    WriteSensorFile();
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "0") << "closed while the permit is off, though the law would open";

    ASSERT_TRUE(Give());
    session_->RunPeriodTick();
    EXPECT_EQ(heater_->level, 1) << "the same press seen again does nothing";
    WriteSensorFile();
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "713") << "the operator's permit lets the take-off go on";
}

// With the permit already off the press still closes the take-off and is logged, with
// no red problem of a withdrawal that did not happen.
TEST_F(HeaterSessionTest, APressWithThePermitOffClosesTheTakeOffAndIsLogged) {
    StartWithHeater();
    RunCycle();
    ASSERT_FALSE(WritePhoneStops(dir_.Path(), {"press-1"}));
    WriteSensorFile();
    RunCycle();
    EXPECT_EQ(Shown("otkr"), "0");
    EXPECT_FALSE(HasProblem(ProblemKind::kHeaterOff));
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" heater-off остановлено с телефона: нагрев уже был выключен"),
              std::string::npos)
        << ReadFile(dir_ / kLogFileName);
}

TEST_F(HeaterSessionTest, ClosingTheWindowWithdrawsThePermit) {
    StartWithHeater();
    ASSERT_TRUE(Give());
    session_->Window().close();
    EXPECT_EQ(heater_->level, 0) << "written before the close returns";
    EXPECT_NE(ReadFile(dir_ / kLogFileName).find(" heater-off программа otbor завершается"),
              std::string::npos);
}

// The period timer runs each tick well ahead of its period, and the tick hands the valve
// the period's start: the valve's thread, not the window's, begins the period, and the
// tick's work (a boundary's sensor file and save) is done before it. The period's first
// write comes most of the lead after the tick has ended; the best of a few ticks is
// judged, so that a loaded computer's late tick does not count.
TEST_F(SessionTest, ATickEndsWellBeforeThePeriodItGivesTheValve) {
    using Clock = std::chrono::steady_clock;
    const fs::path trace = dir_ / "trace.txt";
    const Clock::time_point origin = Clock::now();
    CreateSession(("trace:" + trace.string()).c_str(), std::make_unique<TraceOutput>(trace, origin));
    session_->Start();
    Clock::duration best{};
    for (int tick = 0; tick < 8 && best <= std::chrono::milliseconds(50); ++tick) {
        const std::string period = Shown("ciklov");
        const std::size_t writes = testing::Split(ReadFile(trace), "\n").size();
        while (Shown("ciklov") == period) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const Clock::time_point tickEnded = Clock::now();
        ASSERT_TRUE(WaitForDelivery([&] { return testing::Split(ReadFile(trace), "\n").size() > writes; }));
        const auto lines = testing::Split(ReadFile(trace), "\n");
        const std::optional<TraceLine> written = ParseTraceLine(lines[writes]);
        ASSERT_TRUE(written) << ReadFile(trace);
        const Clock::time_point periodBegan =
            origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(written->seconds));
        best = std::max(best, periodBegan - tickEnded);
    }
    EXPECT_GT(best, std::chrono::milliseconds(50))
        << std::chrono::duration<double, std::milli>(best).count() << " ms";
}

// The status file is there from the first turn of the event loop, follows every tick and
// the alarm switch at once, without waiting for a tick, and its last word at the close is
// that otbor ended.
TEST_F(SessionTest, TheStatusFileFollowsTheStartTheTicksTheAlarmAndTheClose) {
    // A sound that can play, so that no problem of the alarm writes the file instead.
    AlsaDefaultDevice device(dir_.Path(), AlsaDefaultDevice::File(dir_ / "played.raw"));
    StartSession();
    QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);  // the start's write waits for the loop
    const auto started = ReadStatusFile(dir_.Path());
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->running);
    EXPECT_FALSE(started->alarm.on);

    WriteSensorFile();
    for (int tick = 0; tick < 6; ++tick) session_->RunPeriodTick();  // to the first boundary
    EXPECT_EQ(ReadStatusFile(dir_.Path())->packingC, 78);  // the cycle's average
    EXPECT_EQ(ReadStatusFile(dir_.Path())->openTimeMs, 713);

    Find<QCheckBox>("Che")->click();
    QApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);  // one turn of the loop
    EXPECT_TRUE(ReadStatusFile(dir_.Path())->alarm.on);

    session_->Window().close();
    EXPECT_FALSE(ReadStatusFile(dir_.Path())->running);
}

// Unticks `Che` just before the sound thread's first answer reaches the alarm, as an
// operator does who unticks while the check is on its way.
class UntickBeforeTheAnswer : public QObject {
public:
    explicit UntickBeforeTheAnswer(QCheckBox& che) : che_(che) { qApp->installEventFilter(this); }
    ~UntickBeforeTheAnswer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!answered && event->type() == QEvent::MetaCall && qobject_cast<OperatorAlarm*>(receiver)) {
            answered = true;
            che_.click();
        }
        return false;
    }
    bool answered = false;

private:
    QCheckBox& che_;
};

// The check finds no sound, but its answer comes after the untick: the alarm is off,
// and nothing is raised for it.
TEST_F(SessionTest, ASoundCheckAnsweredAfterTheUntickRaisesNothing) {
    AlsaDefaultDevice device(dir_.Path(), AlsaDefaultDevice::kNone);
    StartSession();
    auto* che = Find<QCheckBox>("Che");
    int raised = 0;
    QObject::connect(&session_->Problems(), &OperatorProblems::Started,
                     [&](ProblemKind kind) { raised += kind == ProblemKind::kAlarmSilent ? 1 : 0; });
    UntickBeforeTheAnswer untick(*che);

    che->click();
    ASSERT_TRUE(WaitForDelivery([&] { return untick.answered; }));
    EXPECT_FALSE(che->isChecked());
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(HasProblem(ProblemKind::kAlarmSilent)) << Title();
}

}  // namespace
}  // namespace otbor
