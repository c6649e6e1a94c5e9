#include "app/session.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "storage/state_file.h"

namespace otbor {
namespace {

constexpr int kPeriodMs = 2500;
constexpr char kAlarmSoundFile[] = "18.WAV";

void PrintProblem(const std::string& problem) {
    std::fprintf(stderr, "otbor: %s\n", problem.c_str());
}

// Qt ends the process with exit() from inside the event loop when the display goes
// away (the X server dies or the desktop session ends), so no destructor runs then.
Session* liveSession = nullptr;

void ShutDownAtExit() {
    if (liveSession != nullptr) liveSession->ShutDown();
}

}  // namespace

Session::Session(const Options& options, std::chrono::steady_clock::time_point programStart,
                 QObject* parent)
    : QObject(parent),
      workingDirectory_(options.directory),
      valve_(OpenValveOutput(options.port, programStart)),
      simulated_(options.port.IsSimulation()),
      window_(state_),
      pulseTimer_([this] { OnPulseTimer(); }),
      ticker_(state_, {*valve_, sound_, pulseTimer_, [this] { SaveAndReport(); },
                       options.sensorFile, workingDirectory_ / kAlarmSoundFile}) {
    periodTimer_.setTimerType(Qt::PreciseTimer);
    periodTimer_.setInterval(kPeriodMs);
    connect(&periodTimer_, &QTimer::timeout, this, &Session::RunPeriodTick);
    periodTimer_.start();
    pulseTimer_.Enable();  // with its interval of 0 it does not expire yet

    connect(&problems_, &OperatorProblems::TitleChanged, &window_, &QWidget::setWindowTitle);
    connect(&problems_, &OperatorProblems::Started, this,
            [](ProblemKind, const QString& detail) { PrintProblem(detail.toStdString()); });
    connect(&window_, &OperatorWindow::Closing, this, &Session::ShutDown);
    connect(&terminationSignals_, &TerminationSignals::received, &window_, &QWidget::close);
    // A session that ends without closing the window still saves and closes the valve.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Session::ShutDown);
    connect(qApp, &QGuiApplication::commitDataRequest, &window_, &QWidget::close);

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
    } else {
        SaveAndLog(state_, workingDirectory_);  // creates it at once; a failure stays silent
    }
    window_.ShowState();
    ShowProblems();
    window_.show();
}

void Session::RunPeriodTick() {
    ticker_.PeriodTick();
    window_.ShowState();
    ShowProblems();
}

void Session::OnPulseTimer() {
    ticker_.PulseEnd();
    ShowProblems();
}

void Session::SaveAndReport() {
    const SaveProblem problem = SaveAndLog(state_, workingDirectory_);
    if (problem) {
        problems_.Set(ProblemKind::kSave, QStringLiteral("ошибка сохранения"),
                      QString::fromStdString(*problem));
    } else {
        problems_.Clear(ProblemKind::kSave);
    }
}

// Runs once, however the program is asked to end: the valve is shut first, so a
// slow disk cannot keep the column draining, then the state is saved.
void Session::ShutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    periodTimer_.stop();
    pulseTimer_.Disable();
    ticker_.CloseValveIfPulsing();
    SaveAndReport();
    window_.ShowState();
}

// The valve's state is asked after every write, since a write may fail or recover.
void Session::ShowProblems() {
    const QString detail = QString::fromStdString(valve_->Problem());
    if (simulated_ && detail.isEmpty()) {
        problems_.Set(ProblemKind::kValve, QStringLiteral("имитация"),
                      QStringLiteral("клапан не управляется: вывод порта идёт в файл трассировки"));
    } else if (!valve_->IsOpen()) {
        problems_.Set(ProblemKind::kValve, QStringLiteral("порт не открыт"), detail);
    } else if (!detail.isEmpty()) {
        problems_.Set(ProblemKind::kValve, QStringLiteral("ошибка порта"), detail);
    } else {
        problems_.Clear(ProblemKind::kValve);
    }
}

}  // namespace otbor
