#include "app/session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/modem_manager.h"
#include "app/pressure_reports.h"
#include "app/sensor_problems.h"
#include "app/threshold_from_column.h"
#include "app/valve_reports.h"
#include "common/display.h"
#include "common/realtime_priority.h"
#include "controller/cycle_length.h"
#include "controller/text_forms.h"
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
      startSettings_(LoadSettings(workingDirectory_)),
      settings_(startSettings_.settings),
      pressureFile_(PressureFileBeside(options.sensorFile)),
      pressure_(settings_.referencePressure),
      ticker_(state_, {valveDriver_, alarm_, [this] { SaveAndReport(); }, options.sensorFile,
                       workingDirectory_ / kAlarmSoundFile, &sensorPosition_,
                       calibration_.calibration ? calibration_.calibration->flow : ValveFlow{},
                       [this] { return settings_.waitForWarmUp; },
                       [this] { return CorrectPackingThreshold(); },
                       heater_ ? std::function<bool()>([this] { return heaterPermit_.Permitted(); })
                               : std::function<bool()>()}),
      sleepGuard_(QDBusConnection::systemBus()) {
    periodTimer_.Start();
    WatchTheCooling();
    status_.AddOutputs([this](StatusSnapshot& snapshot) {
        if (heaterPermit_.Wired()) snapshot.heaterPermitted = heaterPermit_.Permitted();
        if (correction_.pressure) snapshot.pressureHpa = correction_.pressure->hectopascals;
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
    connect(&window_, &OperatorWindow::AlarmClicked, &status_, &StatusReport::WriteSoon);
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
    ticker_.HoldPulsesUntilBoundary();  // a restored open time is not a pulse yet
    HoldTakeOffForHeating();            // the heating is not permitted at a start
    window_.ShowState();
    window_.ShowHeater(heaterPermit_.Wired(), heaterPermit_.Permitted());
    window_.ShowWarmUpWait(settings_.waitForWarmUp);
    pressure_.Observe(ReadPressure());  // shown from the start
    ShowColumnReadings();
    ShowProblems();
    ReportStartSettings();
    ReportCalibration();
    WarnOfModemManager();
    sleepGuard_.Start();
    window_.show();
    status_.WriteSoon();  // once the event loop runs, so that the first tick waits for nothing
    windowWatch_ = std::make_unique<DestroyedWindowWatch>(window_);
    connect(windowWatch_.get(), &DestroyedWindowWatch::Destroyed, this, &Session::OnWindowDestroyed);
    RequestPrecisePulses();
}

// The siren's count of periods runs first, so that an episode's start is one siren.
void Session::RunPeriodTick(PeriodGrid::Clock::time_point periodStart) {
    overheatAlarm_.AtPeriod();
    const bool boundary = ticker_.IsCycleBoundary();
    const bool heldForWarmUp = ticker_.HeldForWarmUp();
    const bool heldForHeating = ticker_.HeldForHeating();
    pressure_.Observe(ReadPressure());
    ticker_.PeriodTick(periodStart);
    ReportHeatingHold(heldForHeating);
    if (boundary) {
        problems_.Clear(ProblemKind::kSlept);
        ReportWarmUpWait(heldForWarmUp);
        ReportPressureCorrection();
        dephlegmatorWatch_.AtBoundary(state_, *ticker_.LastSensorReport());
        JudgeCooling();
    }
    window_.ShowState();
    ShowColumnReadings();
    ShowProblems();
    if (const auto& report = ticker_.LastSensorReport()) {
        ShowSensorReport(*report, problems_, dephlegmatorWatch_.Lost());
    }
    status_.Write();  // after the pulse, which the valve's thread already times
}

// Every boundary's dephlegmator average is judged as the open-time law judged it; an
// overheating is told to the operator at once and written into the log.
void Session::WatchTheCooling() {
    overheatAlarm_.Watch(dephlegmatorWatch_);
    dephlegmatorWatch_.OnOverheatStarted([this](const DephlegmatorReading& reading) {
        LogEvent(LogEventKind::DephlegmatorOverheated,
                 "средняя температура дефлегматора " + reading.average + " °C выше порога " +
                     reading.threshold + " °C, отбор остановлен");
    });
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
    const ThresholdFromColumn taken = ThresholdFromLastBoundary(ticker_.LastSensorReport(), state_.T[2]);
    if (taken.position) window_.MoveSpinnerTo(kPackingThresholdSpinner, *taken.position);
}

// The pressure is read every period, so what the frame shows of it follows each one.
void Session::ShowColumnReadings() {
    const double threshold = LenientNumber(state_.T2[2]);
    const CorrectionReadout readout =
        CorrectionReadoutOf(pressure_.Assess(threshold, utcNow_(), CycleLength(state_, kPeriod)), threshold);
    window_.ShowPackingThreshold(QString::fromStdString(readout.shown),
                                 QString::fromStdString(readout.explained));
    const ThresholdFromColumn offer = ThresholdFromLastBoundary(ticker_.LastSensorReport(), state_.T[2]);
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
void Session::LogEvent(LogEventKind kind, const std::string& text) {
    if (const SaveProblem problem = LogEventNow(state_, workingDirectory_, kind, text)) {
        ReportSaveProblem(problem);
    }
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
    ticker_.CloseValve();
    StopHeating(QStringLiteral("программа otbor завершается"));
    SaveAndReport();
    status_.WriteStopped();
    alarm_.Stop();  // never waits for the sound
    overheatAlarm_.Stop();
    window_.ShowState();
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
    StopHeating(QStringLiteral("компьютер засыпает, и otbor не следит за колонной"));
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
    const std::optional<DephlegmatorReading> reading =
        DephlegmatorAt(state_, *ticker_.LastSensorReport());
    std::optional<QString> cause;
    if (dephlegmatorWatch_.Lost()) {
        cause = QStringLiteral("дефлегматор не виден: два цикла подряд без верного показания его "
                               "датчика, охлаждение колонны не контролируется");
    } else if (reading && reading->aboveThreshold) {
        cause = QString::fromStdString("перегрев дефлегматора: среднее за цикл " + reading->average +
                                       " °C выше порога " + reading->threshold +
                                       " °C — проверьте охлаждающую воду (кран, шланг, напор)");
    } else if (dephlegmatorWatch_.Overheating()) {
        cause = QStringLiteral("перегрев дефлегматора не кончился: в этом цикле нет верного "
                               "показания его датчика");
    }
    heaterPermit_.SetCause(HeaterCause::kCooling, cause);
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
