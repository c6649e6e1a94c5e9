#pragma once

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/desktop_notifier.h"
#include "app/operator_alarm.h"
#include "app/operator_problems.h"
#include "common/destroyed_window_watch.h"
#include "common/sleep_guard.h"
#include "common/termination_signals.h"
#include "common/wakeup_latency_limit.h"
#include "controller/control_state.h"
#include "controller/period_tick.h"
#include "devices/valve_driver.h"
#include "devices/valve_output.h"
#include "storage/calibration_file.h"
#include "storage/sensor_position_file.h"
#include "storage/state_file.h"
#include "window/operator_window.h"
#include "window/precise_period_timer.h"

namespace otbor {

// The running program: the state, its window, the period timer, the devices and the
// files, wired together on the one event-loop thread; the valve's writes go through its
// timing thread (ValveDriver).
class Session : public QObject {
    Q_OBJECT

public:
    // `valve` is the output the options name, already opened.
    Session(const Options& options, std::unique_ptr<ValveOutput> valve,
            QObject* parent = nullptr);
    ~Session() override;

    // Restores the state file, or creates it at once when it cannot be read, and then
    // shows the window. The window opens whatever fails; a working directory where the
    // state could not be saved is reported at once, not at the first cycle boundary.
    // Then the valve's timing thread is given a real-time priority where one can be had.
    void Start();

    OperatorWindow& Window() { return window_; }
    OperatorProblems& Problems() { return problems_; }

    // What the period timer runs for the period that starts at `periodStart`; tests call
    // it to drive time by hand.
    void RunPeriodTick(PeriodGrid::Clock::time_point periodStart = PeriodGrid::Clock::now());

    // Shuts the valve if a pulse is on and saves, once, however the program ends.
    void ShutDown();

    // What the program ends with: 1 when the last save failed, so that whoever started
    // it learns that the state on the disk is not the last one; 0 otherwise.
    int ExitStatus() const { return lastSaveFailed_ ? 1 : 0; }

private:
    void SaveAndReport();
    void ReportSaveProblem(const SaveProblem& problem);
    void ShowProblems();
    void ReportCalibration();
    void WarnOfModemManager();
    void RequestPrecisePulses();
    void OnSleepComing();
    void OnResumed();
    void OnWindowDestroyed();

    const std::filesystem::path workingDirectory_;
    ControlState state_;
    std::unique_ptr<ValveOutput> valve_;
    const PortKind portKind_;
    const StoredCalibration calibration_;  // read once, at start
    const std::string portPath_;
    OperatorProblems problems_;
    DesktopNotifier notifier_;
    OperatorAlarm alarm_;
    OperatorWindow window_;
    PrecisePeriodTimer periodTimer_;
    const WakeupLatencyLimit wakeupLatency_{kValveWakeupLatency};
    ValveDriver valveDriver_;
    SensorPositionFile sensorPosition_;
    PeriodTicker ticker_;
    TerminationSignals terminationSignals_;
    SleepGuard sleepGuard_;
    std::unique_ptr<DestroyedWindowWatch> windowWatch_;  // from the window's showing on
    bool shutDown_ = false;
    bool lastSaveFailed_ = false;
};

}  // namespace otbor
