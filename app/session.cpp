#include "app/session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "app/modem_manager.h"
#include "app/sensor_problems.h"
#include "app/valve_reports.h"
#include "common/display.h"
#include "common/realtime_priority.h"
#include "storage/state_file.h"

namespace otbor {
namespace {

constexpr std::chrono::milliseconds kPeriod{2500};
// How far ahead of its period a tick runs: far more than the window's thread, at an
// ordinary priority, comes late on a busy computer, and than a boundary takes to read
// an ordinary sensor file, so that the valve's thread starts the pulse on the grid.
constexpr std::chrono::milliseconds kTickLead{100};
constexpr char kAlarmSoundFile[] = "18.WAV";

void PrintProblem(const std::string& problem) {
    std::fprintf(stderr, "otbor: %s\n", problem.c_str());
}

// Qt ends the process with exit() from inside the event loop when the display goes
// away (the X server dies or the desktop session ends), so no destructor runs then: a
// session still alive at exit() has lost its display.
Session* liveSession = nullptr;

void ShutDownAtExit() {
    if (liveSession == nullptr) return;
    liveSession->ShutDown();
    PrintDisplayLost("otbor");
}

}  // namespace

Session::Session(const Options& options, std::unique_ptr<ValveOutput> valve, QObject* parent)
    : QObject(parent),
      workingDirectory_(options.directory),
      valve_(std::move(valve)),
      portKind_(options.port.kind),
      calibration_(ReadCalibration(options.directory)),
      portPath_(options.port.path.string()),
      notifier_(problems_, QDBusConnection::sessionBus()),
      alarm_(state_, problems_, notifier_),
      window_(state_),
      periodTimer_(kPeriod, [this](PeriodGrid::Clock::time_point start) { RunPeriodTick(start); },
                   kTickLead),
      // A write that failed or recovered, or a line changed from outside, shows at once.
      valveDriver_(*valve_,
                   [this] {
                       QMetaObject::invokeMethod(this, [this] { ShowProblems(); },
                                                 Qt::QueuedConnection);
                   }),
      sensorPosition_(workingDirectory_, options.sensorFile),
      ticker_(state_, {valveDriver_, alarm_, [this] { SaveAndReport(); }, options.sensorFile,
                       workingDirectory_ / kAlarmSoundFile, &sensorPosition_,
                       calibration_.calibration ? calibration_.calibration->flow : ValveFlow{}}),
      sleepGuard_(QDBusConnection::systemBus()) {
    periodTimer_.Start();

    connect(&problems_, &OperatorProblems::TitleChanged, &window_, &QWidget::setWindowTitle);
    connect(&problems_, &OperatorProblems::ListChanged, this,
            [this] { window_.ShowProblems(problems_.Current()); });
    connect(&problems_, &OperatorProblems::Started, this,
            [](ProblemKind, const QString&, const QString& detail) {
                PrintProblem(detail.toStdString());
            });
    connect(&problems_, &OperatorProblems::Cleared, this,
            [](ProblemKind, const QString& title, const QString&) {
                PrintProblem("устранено: " + title.toStdString());
            });
    connect(&window_, &OperatorWindow::Closing, this, &Session::ShutDown);
    connect(&window_, &OperatorWindow::AlarmClicked, &alarm_, &OperatorAlarm::Switched);
    connect(&terminationSignals_, &TerminationSignals::received, &window_, &QWidget::close);
    // A session that ends without closing the window still saves and closes the valve.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Session::ShutDown);
    connect(qApp, &QGuiApplication::commitDataRequest, &window_, &QWidget::close);

    connect(&sleepGuard_, &SleepGuard::KeptAwake, this,
            [this] { problems_.Clear(ProblemKind::kSleep); });
    connect(&sleepGuard_, &SleepGuard::MaySleep, this, [this](const QString& detail) {
        problems_.Set(ProblemKind::kSleep, QStringLiteral("Компьютер может уснуть"), detail);
    });
    connect(&sleepGuard_, &SleepGuard::SleepComing, this, &Session::OnSleepComing);
    connect(&sleepGuard_, &SleepGuard::Resumed, this, &Session::OnResumed);
    connect(&sleepGuard_, &SleepGuard::ShutdownComing, &window_, &QWidget::close);

    static const bool atExitRegistered = std::atexit(ShutDownAtExit) == 0;
    if (!atExitRegistered) PrintProblem("аварийное сохранение при потере дисплея недоступно");
    liveSession = this;
}

Session::~Session() {
    ShutDown();
    liveSession = nullptr;
}

void Session::Start() {
    const bool stateFileReadable =
        std::ifstream(workingDirectory_ / kStateFileName, std::ios::binary).is_open();
    if (stateFileReadable) {
        LoadState(state_, workingDirectory_);
        ReportSaveProblem(ProbeSave(workingDirectory_));
    } else {
        SaveAndReport();  // creates it at once
    }
    ticker_.HoldPulsesUntilBoundary();  // a restored open time is not a pulse yet
    window_.ShowState();
    ShowProblems();
    ReportCalibration();
    WarnOfModemManager();
    sleepGuard_.Start();
    window_.show();
    windowWatch_ = std::make_unique<DestroyedWindowWatch>(window_);
    connect(windowWatch_.get(), &DestroyedWindowWatch::Destroyed, this, &Session::OnWindowDestroyed);
    RequestPrecisePulses();
}

void Session::RunPeriodTick(PeriodGrid::Clock::time_point periodStart) {
    const bool boundary = ticker_.IsCycleBoundary();
    ticker_.PeriodTick(periodStart);
    if (boundary) problems_.Clear(ProblemKind::kSlept);
    window_.ShowState();
    ShowProblems();
    if (const auto& report = ticker_.LastSensorReport()) ShowSensorReport(*report, problems_);
}

void Session::SaveAndReport() {
    const SaveProblem problem = SaveAndLog(state_, workingDirectory_);
    lastSaveFailed_ = problem.has_value();
    ReportSaveProblem(problem);
}

void Session::ReportSaveProblem(const SaveProblem& problem) {
    if (problem) {
        problems_.Set(ProblemKind::kSave, QStringLiteral("Ошибка сохранения"),
                      QString::fromStdString(*problem));
    } else {
        problems_.Clear(ProblemKind::kSave);
    }
}

// Runs once, however the program is asked to end: the valve is shut first, so a
// slow disk cannot keep the column draining, then the state is saved and the alarm
// silenced.
void Session::ShutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    periodTimer_.Stop();
    ticker_.CloseValve();
    SaveAndReport();
    alarm_.Stop();  // never waits for the sound
    window_.ShowState();
}

// The sleep may follow within moments: no tick may open the valve again before it,
// and the state is saved as at a close.
void Session::OnSleepComing() {
    if (shutDown_) return;
    periodTimer_.Stop();
    ticker_.HoldPulsesUntilBoundary();
    SaveAndReport();
    window_.ShowState();
    ShowProblems();
}

// The temperatures of before the sleep no longer hold, so the valve stays shut until
// the next boundary has read fresh ones.
void Session::OnResumed() {
    if (shutDown_) return;
    ticker_.HoldPulsesUntilBoundary();
    problems_.Set(ProblemKind::kSlept, QStringLiteral("Компьютер спал"),
                  QStringLiteral("компьютер спал: клапан закрыт до конца цикла, отбор "
                                 "продолжится по свежим показаниям"));
    periodTimer_.Start();
}

// No window is left that the operator could close: the program ends as when the display
// is lost, the valve shut and the state saved first.
void Session::OnWindowDestroyed() {
    ShutDown();
    PrintWindowDestroyed("otbor");
    QCoreApplication::exit(1);
}

// Without a calibration file nothing is said: the volumes are what they always were.
void Session::ReportCalibration() {
    if (calibration_.calibration) {
        std::fprintf(stderr, "otbor: расход клапана по калибровке: %s\n",
                     ValveFlowText(calibration_.calibration->flow).c_str());
    } else if (!calibration_.problem.empty()) {
        problems_.Set(ProblemKind::kCalibration, QStringLiteral("Ошибка калибровки клапана"),
                      QString::fromStdString(calibration_.problem +
                                             "; объёмы считаются по стандартному расходу "
                                             "0.146 мл за 150 мс"));
    }
}

// The valve's state is asked after every tick and whenever the timing thread tells of
// a change, since a write may fail or recover.
void Session::ShowProblems() {
    const ValveStatus valve = valveDriver_.CurrentStatus();
    const auto problem = ValveProblemOf(portKind_, valve);
    for (const ProblemKind kind : {ProblemKind::kValve, ProblemKind::kValveSimulated}) {
        if (problem && problem->kind == kind) {
            problems_.Set(kind, problem->title, problem->detail);
        } else {
            problems_.Clear(kind);
        }
    }
    if (!valve.lineChanged.empty()) {
        problems_.Set(ProblemKind::kValveLineChanged, QStringLiteral("Линия клапана изменена"),
                      QString::fromStdString(valve.lineChanged));
    } else {
        problems_.Clear(ProblemKind::kValveLineChanged);
    }
}

// Only a serial port is what ModemManager opens.
void Session::WarnOfModemManager() {
    if (portKind_ != PortKind::kSerial) return;
    if (const auto warning =
            ModemManagerWarning(QDBusConnection::systemBus(), QString::fromStdString(portPath_))) {
        problems_.Set(ProblemKind::kModemManager, QStringLiteral("Работает ModemManager"), *warning);
    }
}

// Only once the window is up: asking RealtimeKit may take a moment. Without a priority
// the program runs as before, its pulses a little less exact on a busy computer.
void Session::RequestPrecisePulses() {
    const RealtimeOutcome outcome = RequestRealtimePriority(valveDriver_.ThreadId());
    if (outcome.grant == RealtimeGrant::kRefused) std::fputs(outcome.refusal.c_str(), stderr);
}

}  // namespace otbor
