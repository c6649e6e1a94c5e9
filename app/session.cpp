#include "app/session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/crash_guard.h"
#include "app/cooling_water_reports.h"
#include "app/modem_manager.h"
#include "app/pressure_reports.h"
#include "app/sensor_problems.h"
#include "app/threshold_from_column.h"
#include "app/valve_reports.h"
#include "common/display.h"
#include "common/realtime_priority.h"
#include "controller/cycle_length.h"
#include "controller/flow_file.h"
#include "controller/timed_value_file.h"
#include "controller/text_forms.h"
#include "storage/state_file.h"

namespace otbor {
namespace {

// How far ahead of its period a tick runs: far more than the window's thread, at an
// ordinary priority, comes late on a busy computer, and than a boundary takes to read
// an ordinary sensor file, so that the valve's thread starts the pulse on the grid.
constexpr std::chrono::milliseconds kTickLead{100};
constexpr char kAlarmSoundFile[] = "18.WAV";
// Five times a period: with a look once a period, the 2 s of a stopped flow could reach
// the heater only 5 s or more after the water's stop (see docs/ru/logger.md, «Датчик расхода воды»),
// and a reading over the threshold only up to a period after the logger wrote it.
constexpr std::chrono::milliseconds kCoolingLookEvery{500};

ValveFlow FlowOf(const StoredCalibration& calibration) {
    return calibration.calibration ? calibration.calibration->flow : ValveFlow{};
}

void PrintProblem(const std::string& problem) {
    std::fprintf(stderr, "otbor: %s\n", problem.c_str());
}

// What the operator does about an overheating that lasts.
constexpr char kCheckTheWater[] = " — проверьте охлаждающую воду (кран, шланг, напор)";

// Why a run program pauses at an overheating: what a reading showed, or the cycle's average.
std::string OverheatingText(const DephlegmatorReading& reading) {
    return "перегрев дефлегматора: " + (reading.finding.empty() ? "среднее за цикл " + reading.average +
                                                                      " °C выше порога " + reading.threshold + " °C"
                                                                : reading.finding);
}

// A file that is there but cannot be read counts as absent; the operator is told why.
void SayNotRead(const std::filesystem::path& file, const std::string& refusal,
                const std::string& consequence) {
    if (!refusal.empty()) PrintProblem(file.string() + " не читается: " + refusal + "; " + consequence);
}

// Qt ends the process with exit() from inside the event loop when the display goes
// away (the X server dies or the desktop session ends), so no destructor runs then: a
// session still alive at exit() has lost its display.
Session* liveSession = nullptr;

void ShutDownAtExit() {
    if (liveSession == nullptr) return;
    liveSession->LoseWindow();
    liveSession->ShutDown();
    PrintDisplayLost("otbor");
}

}  // namespace

Session::Session(const Options& options, std::unique_ptr<ValveOutput> valve,
                 std::unique_ptr<ValveOutput> heater, QObject* parent)
    : QObject(parent),
      workingDirectory_(options.directory),
      valve_(std::move(valve)),
      heater_(std::move(heater)),
      portKind_(options.port.kind),
      calibration_(ReadCalibration(options.directory)),
      portPath_(options.port.path.string()),
      status_(state_, problems_, workingDirectory_, kPeriod),
      notifier_(problems_, QDBusConnection::sessionBus()),
      alarm_(state_, problems_, notifier_),
      overheatSound_([this](SoundOutcome outcome) {
          // From the sound thread onto the loop's.
          QMetaObject::invokeMethod(this, [this, outcome] { overheatAlarm_.TellOutcome(outcome); },
                                    Qt::QueuedConnection);
      }),
      overheatAlarm_(problems_, overheatSound_),
      window_(state_),
      periodTimer_(kPeriod, [this](PeriodGrid::Clock::time_point start) { RunPeriodTick(start); },
                   kTickLead),
      // A write that failed or recovered, or a line changed from outside, shows at once.
      valveDriver_(*valve_,
                   [this] {
                       QMetaObject::invokeMethod(this, [this] { ShowProblems(); },
                                                 Qt::QueuedConnection);
                   },
                   heater_.get()),
      heaterPermit_(heater_ != nullptr, problems_,
                    [this](bool permitted) { valveDriver_.SetHeater(permitted); },
                    [this](LogEventKind kind, const std::string& text) { LogEvent(kind, text); }),
      sensorPosition_(workingDirectory_, options.sensorFile),
      phoneStop_(workingDirectory_),
      startSettings_(LoadSettings(workingDirectory_)),
      settings_(startSettings_.settings),
      sensorFollower_(options.sensorFile),
      readingJudge_(settings_.dephlegmatorRise),
      flowFile_(FlowFileBeside(options.sensorFile)),
      coolingWater_(settings_.coolingWaterMinimum),
      pressureFile_(PressureFileBeside(options.sensorFile)),
      pressure_(settings_.referencePressure),
      ticker_(state_, {valveDriver_, alarm_, [this] { SaveAndReport(); }, options.sensorFile,
                       workingDirectory_ / kAlarmSoundFile, &sensorPosition_, FlowOf(calibration_),
                       [this] { return settings_.waitForWarmUp; },
                       [this] { return CorrectPackingThreshold(); },
                       heater_ ? std::function<bool()>([this] { return heaterPermit_.Permitted(); })
                               : std::function<bool()>(),
                       [this](const CycleEvaluation& cycle, double law) { return program_.DrivesTheValve(cycle, law); },
                       [this] { return CoolingFails(); }}),
      program_({state_, ticker_, problems_, window_, heaterPermit_, workingDirectory_,
                workingDirectory_ / kAlarmSoundFile,
                [this](LogEventKind kind, const std::string& text) { LogEvent(kind, text); },
                [this](const program::ProgramSettings& settings) {
                    settings_.program = settings;
                    SaveSettingsAndReport();
                },
                [this] { return FreshPressure(); }},
               settings_.program, FlowOf(calibration_)),
      sleepGuard_(QDBusConnection::systemBus()) {
    periodTimer_.Start();
    WatchTheCooling();
    coolingLooks_.setInterval(kCoolingLookEvery);
    connect(&coolingLooks_, &QTimer::timeout, this, [this] { LookAtCooling(); });
    status_.AddOutputs([this](StatusSnapshot& snapshot) {
        if (heaterPermit_.Wired()) snapshot.heaterPermitted = heaterPermit_.Permitted();
        if (correction_.pressure) snapshot.pressureHpa = correction_.pressure->hectopascals;
        program_.AddTo(snapshot);
    });

    connect(&problems_, &OperatorProblems::TitleChanged, &window_, &QWidget::setWindowTitle);
    connect(&problems_, &OperatorProblems::ListChanged, &window_,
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
    connect(&window_, &OperatorWindow::SpinnerMoved, this, [this](int index) {
        if (index != kPackingThresholdSpinner) return;
        TakeReferencePressure();
        ShowColumnReadings();
    });
    connect(&window_, &OperatorWindow::RememberClicked, this, &Session::RememberPackingThreshold);
    connect(&window_, &OperatorWindow::WarmUpWaitClicked, this, [this](bool checked) {
        settings_.waitForWarmUp = checked;
        SaveSettingsAndReport();
    });
    connect(&window_, &OperatorWindow::HeaterClicked, this, [this](bool checked) {
        if (checked) {
            heaterPermit_.Give();
        } else {
            heaterPermit_.TakeBack();
        }
    });
    connect(&heaterPermit_, &HeaterPermit::Changed, &window_, [this] {
        window_.ShowHeater(heaterPermit_.Wired(), heaterPermit_.Permitted());
    });
    connect(&heaterPermit_, &HeaterPermit::Changed, this, [this] {
        if (!heaterPermit_.Permitted()) HoldTakeOffForHeating();
    });
    // However the permit goes, the run pauses with it (a closing program's run is kept
    // and comes back paused at the next start anyway).
    connect(&heaterPermit_, &HeaterPermit::Withdrawn, this, [this](const QString& reason) {
        if (shutDown_) return;
        program_.SafetyStop("разрешение нагрева снято: " + (reason.left(1).toLower() + reason.mid(1)).toStdString());
    });
    connect(&window_, &OperatorWindow::AlarmClicked, &status_, &StatusReport::WriteSoon);
    connect(&phoneStop_, &PhoneStopWatch::Pressed, this, &Session::StopFromPhone);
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

// Without its display the window must not be resized or retitled (Qt's X connection is
// gone and such a call ends in a crash): what the shutdown raises goes to stderr, the
// desktop's notifications and the log only.
void Session::LoseWindow() {
    disconnect(&problems_, nullptr, &window_, nullptr);
    disconnect(&heaterPermit_, nullptr, &window_, nullptr);
}

Session::~Session() {
    ShutDown();
    liveSession = nullptr;
}

void Session::Start() {
    DropReadingsBeforeStart();
    sensorFollower_.Look([](std::string_view) {});  // what the file holds at a start is no reading of this run
    SayNotRead(workingDirectory_ / kSensorPositionFileName, sensorPosition_.LoadRefusal(),
               "файл датчиков читается целиком");
    std::string stateRefusal;
    if (LoadState(state_, workingDirectory_, &stateRefusal)) {
        ReportSaveProblem(ProbeSave(workingDirectory_));
    } else {
        SayNotRead(workingDirectory_ / kStateFileName, stateRefusal,
                   "уставки взяты по умолчанию и сохраняются на его место");
        SaveAndReport();  // creates it at once
    }
    ReportHangAtLastRun();
    program_.RestoreKeptRun();
    ticker_.HoldPulsesUntilBoundary();  // a restored open time is not a pulse yet
    HoldTakeOffForHeating();            // the heating is not permitted at a start
    window_.ShowState();
    window_.ShowHeater(heaterPermit_.Wired(), heaterPermit_.Permitted());
    window_.ShowWarmUpWait(settings_.waitForWarmUp);
    pressure_.Observe(ReadPressure());  // shown from the start
    ShowColumnReadings();
    LookAtCooling();
    coolingLooks_.start();
    ShowProblems();
    ReportStartSettings();
    ReportCalibration();
    WarnOfModemManager();
    sleepGuard_.Start();
    phoneStop_.Start();
    window_.show();
    status_.WriteSoon();  // once the event loop runs, so that the first tick waits for nothing
    windowWatch_ = std::make_unique<DestroyedWindowWatch>(window_);
    connect(windowWatch_.get(), &DestroyedWindowWatch::Destroyed, this, &Session::OnWindowDestroyed);
    RequestPrecisePulses();
}

// The siren's count of periods runs first, so that an episode's start is one siren.
void Session::RunPeriodTick(PeriodGrid::Clock::time_point periodStart) {
    emit PeriodBegins();
    phoneStop_.Look();
    overheatAlarm_.AtPeriod();
    LookAtCooling(periodStart - kTickLead);  // the tick's own time
    const bool boundary = ticker_.IsCycleBoundary();
    const bool heldForWarmUp = ticker_.HeldForWarmUp();
    const bool heldForHeating = ticker_.HeldForHeating();
    pressure_.Observe(ReadPressure());
    program_.BeforeTick();
    ticker_.PeriodTick(periodStart);
    ReportHeatingHold(heldForHeating);
    program_.AfterTick(boundary);
    if (boundary) {
        problems_.Clear(ProblemKind::kSlept);
        ReportWarmUpWait(heldForWarmUp);
        ReportPressureCorrection();
        const SensorReport& report = *ticker_.LastSensorReport();
        dephlegmatorWatch_.AtBoundary(state_, report);
        JudgeCooling();
        if (report.file == SensorReport::File::kRead && report.keptError == 0) sensorFollower_.Restart();
    }
    window_.ShowState();
    ShowColumnReadings();
    ShowProblems();
    if (const auto& report = ticker_.LastSensorReport()) {
        ShowSensorReport(*report, problems_, dephlegmatorWatch_.Lost());
    }
    status_.Write();  // after the pulse, which the valve's thread already times
}

// Every boundary's dephlegmator average is judged as the open-time law judged it, and
// every reading between the boundaries as it comes. An overheating closes the take-off
// and writes the heater's line off at once, before anything is told or logged, since a
// slow disk must not hold the line; then it is told to the operator and written into the
// log, and the permit's withdrawal, with its own event line, follows.
void Session::WatchTheCooling() {
    dephlegmatorWatch_.OnOverheatStarted([this](const DephlegmatorReading& reading) {
        CutForCooling(OverheatingText(reading));
    });
    overheatAlarm_.Watch(dephlegmatorWatch_);
    dephlegmatorWatch_.OnOverheatStarted([this](const DephlegmatorReading& reading) {
        const std::string found = reading.finding.empty()
                                      ? "средняя температура дефлегматора " + reading.average +
                                            " °C выше порога " + reading.threshold + " °C"
                                      : reading.finding;
        LogEvent(LogEventKind::DephlegmatorOverheated, found + ", отбор остановлен");
    });
    dephlegmatorWatch_.OnOverheatStarted([this](const DephlegmatorReading&) { JudgeCooling(); });
    dephlegmatorWatch_.OnOverheatEnded([this](const DephlegmatorReading& reading) {
        LogEvent(LogEventKind::DephlegmatorCooled,
                 "средняя температура дефлегматора " + reading.average + " °C не выше порога " +
                     reading.threshold + " °C");
    });
}

// The logger usually runs long before the program, and its old lines are no reading of
// the coming cycle. The valve is closed anyway until the first boundary.
void Session::DropReadingsBeforeStart() {
    const ReadingsBeforeStart dropped = ticker_.DropReadingsBeforeStart();
    if (dropped.lines == 0) return;
    const std::string text = "при запуске отброшено строк файла датчиков " +
                             dropped.sensors.path.string() + ", записанных до запуска: " +
                             std::to_string(dropped.lines) +
                             "; первый цикл судит о колонне только по свежим показаниям";
    PrintProblem(text);
    LogEvent(LogEventKind::OldReadingsDropped, text);
    if (dropped.sensors.keptError != 0) ShowSensorReport(dropped.sensors, problems_);
}

void Session::ReportWarmUpWait(bool heldBefore) {
    const bool held = ticker_.HeldForWarmUp();
    if (const auto& report = ticker_.LastSensorReport()) {
        ShowPackingWarmUp(*report, held || ticker_.HeldForHeating(), problems_);
    }
    if (held == heldBefore) return;
    if (held) {
        LogEvent(LogEventKind::WarmUpWaitStarted,
                 "насадка " + state_.T[2] + " °C намного ниже порога " + state_.T2[2] +
                     " °C: клапан закрыт, пока колонна прогревается");
    } else {
        LogEvent(LogEventKind::WarmUpWaitEnded, "ожидание прогрева колонны кончилось");
    }
}

// Nothing boils without the heating: the take-off is held from this very period on.
void Session::HoldTakeOffForHeating() {
    if (shutDown_) return;
    const bool heldBefore = ticker_.HeldForHeating();
    ticker_.HoldForHeating();
    ReportHeatingHold(heldBefore);
    window_.ShowState();
    status_.WriteSoon();
}

void Session::ReportHeatingHold(bool heldBefore) {
    const bool held = ticker_.HeldForHeating();
    if (held == heldBefore) return;
    if (held) {
        LogEvent(LogEventKind::HeaterHold,
                 "нагрев не разрешён: клапан закрыт, пока нагрев не разрешат и насадка не "
                 "прогреется до 3 °C от порога");
    } else {
        LogEvent(LogEventKind::HeaterHoldEnded,
                 "нагрев разрешён, насадка " + state_.T[2] + " °C прогрелась: отбор продолжается");
    }
}

// What the run program compares its temperatures by: the last reading, where the
// correction could judge it fresh, plausible and steady.
std::optional<double> Session::FreshPressure() const {
    using State = ThresholdCorrection::State;
    const bool usable = correction_.state == State::kApplied || correction_.state == State::kBeyondLimit;
    if (!usable || !correction_.pressure) return std::nullopt;
    return correction_.pressure->hectopascals;
}

// Asked by the boundary's evaluation. The reference, once taken from the first fresh
// pressure, is kept, so that a restart corrects from the same one.
double Session::CorrectPackingThreshold() {
    const std::optional<double> referenceBefore = pressure_.Reference();
    correction_ = pressure_.Judge(LenientNumber(state_.T2[2]), utcNow_(), CycleLength(state_, kPeriod));
    if (pressure_.Reference() != referenceBefore) {
        settings_.referencePressure = pressure_.Reference();
        SaveSettingsAndReport();
    }
    return correction_.shift;
}

void Session::ReportPressureCorrection() {
    ShowPressureCorrection(correction_, problems_);
    if (!CorrectionWorthLogging(correction_, loggedCorrection_)) return;
    LogEvent(LogEventKind::PressureCorrection,
             CorrectionEventText(correction_, LenientNumber(state_.T2[2])));
    loggedCorrection_ = correction_;
}

// The threshold the operator sets holds at the pressure of that moment.
void Session::TakeReferencePressure() {
    if (!pressure_.TakeReference(utcNow_(), CycleLength(state_, kPeriod))) return;
    settings_.referencePressure = pressure_.Reference();
    SaveSettingsAndReport();
}

// Exactly as the operator's own move of the spinner, so the reference is taken with it.
void Session::RememberPackingThreshold() {
    const ThresholdFromColumn taken =
        ThresholdFromLastBoundary(ticker_.LastSensorReport(), state_, pressure_, utcNow_(), CycleLength(state_, kPeriod));
    if (taken.position) window_.MoveSpinnerTo(kPackingThresholdSpinner, *taken.position);
}

// The pressure is read every period, so what the frame shows of it follows each one.
void Session::ShowColumnReadings() {
    const double threshold = LenientNumber(state_.T2[2]);
    const CorrectionReadout readout =
        CorrectionReadoutOf(pressure_.Assess(threshold, utcNow_(), CycleLength(state_, kPeriod)), threshold);
    window_.ShowPackingThreshold(QString::fromStdString(readout.shown),
                                 QString::fromStdString(readout.explained));
    const ThresholdFromColumn offer =
        ThresholdFromLastBoundary(ticker_.LastSensorReport(), state_, pressure_, utcNow_(), CycleLength(state_, kPeriod));
    window_.OfferToRemember(offer.position.has_value(), offer.explained);
}

// Read every period; why it is not read is said when that begins, not every period.
std::optional<PressureReading> Session::ReadPressure() {
    std::string refusal;
    std::optional<PressureReading> reading = ReadPressureFile(pressureFile_, &refusal);
    if (const auto said = pressureRefusal_.Note(refusal)) {
        SayNotRead(pressureFile_, *said, "давление из него не берётся");
    }
    return reading;
}

void Session::SaveSettingsAndReport() {
    if (const auto problem = SaveSettings(settings_, workingDirectory_)) {
        problems_.Set(ProblemKind::kSave, QStringLiteral("Ошибка сохранения"),
                      QString::fromStdString(*problem));
    }
}

// Said for the whole run: it speaks of the settings file the program started with.
void Session::ReportStartSettings() {
    if (!startSettings_.problem) return;
    problems_.Set(ProblemKind::kSettingsRefused, QStringLiteral("Настройки по умолчанию"),
                  QString::fromStdString(*startSettings_.problem));
}

// An event that cannot be logged is a failed save for the operator; a logged one says
// nothing of the state file's saves.
bool Session::LogEvent(LogEventKind kind, const std::string& text) {
    const SaveProblem problem = LogEventNow(state_, workingDirectory_, kind, text);
    if (problem) ReportSaveProblem(problem);
    return !problem;
}

// The guard's record of a stop is kept until the log has its event, so that a log that
// cannot be written is told of it at a later start.
void Session::ReportHangAtLastRun() {
    std::string refusal;
    const std::optional<HangRecord> record = LoadHangRecord(workingDirectory_, &refusal);
    SayNotRead(workingDirectory_ / kHangRecordFileName, refusal, "о зависании при прошлом запуске не сказано");
    if (!record) return;
    ShowHangAtLastRun(*record, problems_);
    if (LogEvent(LogEventKind::StoppedHung, HangEventText(*record))) RemoveHangRecord(workingDirectory_);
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

// Runs once, however the program is asked to end: the valve is shut and the heating
// stopped first, so a slow disk cannot keep the column draining or boiling, then the
// state is saved and the alarm silenced.
void Session::ShutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    periodTimer_.Stop();
    coolingLooks_.stop();
    ticker_.CloseValve();
    StopHeating(QStringLiteral("программа otbor завершается"));
    emit OutputsShut();
    SaveAndReport();
    program_.Keep();
    status_.WriteStopped();
    alarm_.Stop();  // never waits for the sound
    overheatAlarm_.Stop();
    window_.ShowState();
}

// Only where the heater's output is wired: there alone the phone shows the button. The
// withdrawal holds the take-off closed from this very period on (HoldTakeOffForHeating);
// with the permit already off it is held already.
void Session::StopFromPhone() {
    if (shutDown_) return;
    if (!heaterPermit_.Wired()) {
        LogEvent(LogEventKind::HeaterStopped,
                 "остановка с телефона не выполнена: у otbor нет выхода нагрева (--heater)");
        return;
    }
    program_.SafetyStop("остановлено с телефона");
    if (heaterPermit_.Permitted()) {
        heaterPermit_.Withdraw(QStringLiteral("остановлено с телефона"));
    } else {
        LogEvent(LogEventKind::HeaterStopped, "остановлено с телефона: нагрев уже был выключен, отбор закрыт");
    }
}

// Returns once the heater's line is written off, the valve being shut already: its
// event line is written meanwhile.
void Session::StopHeating(const QString& reason) {
    heaterPermit_.Withdraw(reason);
    valveDriver_.WaitUntilIdle();
}

// The sleep may follow within moments: no tick may open the valve again before it,
// and the state is saved as at a close.
void Session::OnSleepComing() {
    if (shutDown_) return;
    periodTimer_.Stop();
    ticker_.HoldPulsesUntilBoundary();
    program_.SafetyStop("компьютер засыпает, и otbor не следит за колонной");
    StopHeating(QStringLiteral("компьютер засыпает, и otbor не следит за колонной"));
    emit OutputsShut();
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
// A window that ends once the close has begun is the close's own doing, whichever event
// the loop takes first on its way out.
void Session::OnWindowDestroyed() {
    if (shutDown_) return;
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
    ShowHeaterStatus();
}

// The timing thread has written a changed heater line off already; a failed write
// leaves the heater as it was, perhaps permitted, until a write succeeds.
void Session::ShowHeaterStatus() {
    if (!heater_) return;
    const ValveStatus heater = valveDriver_.HeaterStatus();
    if (!heater.problem.empty()) {
        heaterPermit_.SetCause(
            HeaterCause::kWriteFailed,
            QStringLiteral("не удалось записать выход нагрева (") +
                QString::fromStdString(heater.problem) +
                QStringLiteral("); нагреватель, возможно, работает — выключите его вручную"));
    } else {
        heaterPermit_.SetCause(HeaterCause::kWriteFailed, std::nullopt);
    }
    if (!heater.lineChanged.empty() && heaterPermit_.Permitted()) {
        heaterPermit_.Withdraw(QStringLiteral("Линия нагрева изменена: ") +
                               QString::fromStdString(heater.lineChanged));
    }
}

// The heating stays withdrawn while the cooling is lost: the dephlegmator overheated, or
// not seen for two boundaries in a row.
void Session::JudgeCooling() {
    const std::optional<SensorReport>& report = ticker_.LastSensorReport();
    const std::optional<DephlegmatorReading> reading =
        report ? DephlegmatorAt(state_, *report) : std::nullopt;
    const std::optional<DephlegmatorReading>& warning = dephlegmatorWatch_.LastWarning();
    std::optional<QString> cause;
    if (dephlegmatorWatch_.Lost()) {
        cause = QStringLiteral("дефлегматор не виден: два цикла подряд без верного показания его "
                               "датчика, охлаждение колонны не контролируется");
    } else if (reading && reading->aboveThreshold) {
        cause = QString::fromStdString(OverheatingText(*reading) + kCheckTheWater);
    } else if (dephlegmatorWatch_.Overheating() && warning) {
        cause = QString::fromStdString(OverheatingText(*warning) + kCheckTheWater);
    } else if (dephlegmatorWatch_.Overheating()) {
        cause = QStringLiteral("перегрев дефлегматора не кончился: в этом цикле нет верного "
                               "показания его датчика");
    }
    heaterPermit_.SetCause(HeaterCause::kCooling, cause);
}

// The one look at the cooling, between the ticks and before each: an overheating or a
// stopped water closes the take-off and cuts the heater at the look that finds it, the
// tick's look before that period's pulse.
void Session::LookAtCooling(CoolingWaterWatch::Clock::time_point at) {
    if (shutDown_) return;
    JudgeNewReadings(at);
    LookAtCoolingWater(at);
}

// Each reading that arrived since the last look is judged on its own, its time the look's.
void Session::JudgeNewReadings(PeriodGrid::Clock::time_point at) {
    sensorFollower_.Look([&](std::string_view field) {
        if (const auto found = readingJudge_.Judge(field, at, state_.T2[1])) dephlegmatorWatch_.AtReading(*found);
    });
    if (dephlegmatorWatch_.ReadingsWarned()) {
        const std::optional<DephlegmatorReading>& warning = dephlegmatorWatch_.LastWarning();
        CutForCooling(warning ? OverheatingText(*warning) : "перегрев дефлегматора");
    }
}

// What the boundary asks: a cycle in which a reading showed an overheating is followed by
// a closed one, and so is a boundary while the cooling water stands.
bool Session::CoolingFails() const {
    return dephlegmatorWatch_.ReadingsWarned() || coolingWater_.Stopped();
}

// The one place a failing cooling closes the take-off between the boundaries: at once, a
// pulse in progress cut short (so that no pulse holds back the heater's line), and then
// until a boundary no longer finds it failing; the heater's line is written off at once,
// the permit's withdrawal following with its reason. A run program pauses for `why`.
void Session::CutForCooling(const std::string& why) {
    if (ticker_.PulseLength() > 0) {
        ticker_.HoldPulsesUntilBoundary();
        window_.ShowState();
    }
    if (heaterPermit_.Wired()) valveDriver_.SetHeater(false);
    program_.SafetyStop(why);
}

void Session::LookAtCoolingWater(CoolingWaterWatch::Clock::time_point at) {
    if (shutDown_) return;
    const bool stoppedBefore = coolingWater_.Stopped();
    std::string refusal;
    const CoolingWater& water = coolingWater_.Look(ReadTimedValueFile(flowFile_, &refusal), at, utcNow_());
    const double minimum = coolingWater_.Minimum();
    if (water.stopped && !stoppedBefore) CutForCooling("нет воды охлаждения: " + CoolingWaterEventText(water, minimum));
    ShowCoolingWater(water, minimum, flowFile_, refusal, problems_);
    if (water.stopped != stoppedBefore) {
        LogEvent(water.stopped ? LogEventKind::CoolingWaterStopped : LogEventKind::CoolingWaterBack,
                 CoolingWaterEventText(water, minimum));
    }
    heaterPermit_.SetCause(HeaterCause::kCoolingWater, CoolingWaterHeaterCause(water, minimum));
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
