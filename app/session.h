#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/desktop_notifier.h"
#include "app/heater_permit.h"
#include "app/operator_alarm.h"
#include "app/operator_problems.h"
#include "app/overheat_alarm.h"
#include "app/phone_stop_watch.h"
#include "app/program_wiring.h"
#include "app/status_report.h"
#include "common/destroyed_window_watch.h"
#include "common/refusal_once.h"
#include "common/sleep_guard.h"
#include "common/termination_signals.h"
#include "common/wakeup_latency_limit.h"
#include "controller/control_state.h"
#include "controller/cooling_water_watch.h"
#include "controller/dephlegmator_reading_judge.h"
#include "controller/dephlegmator_watch.h"
#include "controller/period_tick.h"
#include "controller/pressure_correction.h"
#include "controller/pressure_file.h"
#include "controller/sensor_file_follower.h"
#include "devices/alsa_sound_player.h"
#include "devices/valve_driver.h"
#include "devices/valve_output.h"
#include "storage/calibration_file.h"
#include "storage/sensor_position_file.h"
#include "storage/settings_file.h"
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
    static constexpr std::chrono::milliseconds kPeriod{2500};
    // How long the event loop may give no sign of life before its guard takes it for
    // hung: two periods and a second, so that one late or skipped tick is no hang.
    static constexpr std::chrono::milliseconds kSilenceLimit = 2 * kPeriod + std::chrono::seconds(1);

    // `valve` and `heater` are the outputs the options name, already opened; `heater`
    // is null without one.
    Session(const Options& options, std::unique_ptr<ValveOutput> valve,
            std::unique_ptr<ValveOutput> heater = nullptr, QObject* parent = nullptr);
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

    // The wall clock, UTC seconds, that a barometer's readings are judged fresh by; the
    // system's unless a test gives another.
    void UseWallClock(std::function<long long()> utcNow) { utcNow_ = std::move(utcNow); }

    // The sensor file's lines new since the last look, each reading judged, and the flow
    // file, at `at`: every 500 ms on a timer of its own and at each period tick before its
    // work, and by tests to drive time by hand.
    void LookAtCooling(CoolingWaterWatch::Clock::time_point at = CoolingWaterWatch::Clock::now());

    // The flow file's part of that look alone, which tests drive by hand too.
    void LookAtCoolingWater(CoolingWaterWatch::Clock::time_point at = CoolingWaterWatch::Clock::now());

    // Withdraws the heating permit, shuts the valve if a pulse is on and saves, once,
    // however the program ends.
    void ShutDown();

    // The display has gone: nothing may change the window from now on.
    void LoseWindow();

    // The phone's button «Остановить нагрев и отбор»: the heating permit withdrawn (and
    // with it the take-off held closed until the operator permits again) and the run
    // program paused. It can only stop: nothing else of the state changes. The one way
    // in for a stop from outside.
    void StopFromPhone();

    // What the program ends with: 1 when the last save failed, so that whoever started
    // it learns that the state on the disk is not the last one; 0 otherwise.
    int ExitStatus() const { return lastSaveFailed_ ? 1 : 0; }

signals:
    // At every period tick, before its work: the event loop lives (the crash guard's
    // heartbeat follows it).
    void PeriodBegins();
    // The valve is shut and the heating stopped for a sleep or the end, the periods
    // stopped: nothing is at risk while the loop does not tick.
    void OutputsShut();

private:
    void ReportHangAtLastRun();
    void DropReadingsBeforeStart();
    void ReportWarmUpWait(bool heldBefore);
    void HoldTakeOffForHeating();
    void ReportHeatingHold(bool heldBefore);
    bool LogEvent(LogEventKind kind, const std::string& text);
    double CorrectPackingThreshold();
    std::optional<double> FreshPressure() const;
    void ReportPressureCorrection();
    void TakeReferencePressure();
    void RememberPackingThreshold();
    void ShowColumnReadings();
    std::optional<PressureReading> ReadPressure();
    void SaveSettingsAndReport();
    void ReportStartSettings();
    void SaveAndReport();
    void WatchTheCooling();
    void ReportSaveProblem(const SaveProblem& problem);
    void ShowProblems();
    void ShowHeaterStatus();
    void JudgeCooling();
    void JudgeNewReadings(PeriodGrid::Clock::time_point at);
    bool CoolingFails() const;
    void CutForCooling(const std::string& why);
    void ReportCalibration();
    void WarnOfModemManager();
    void RequestPrecisePulses();
    void StopHeating(const QString& reason);
    void OnSleepComing();
    void OnResumed();
    void OnWindowDestroyed();

    const std::filesystem::path workingDirectory_;
    ControlState state_;
    std::unique_ptr<ValveOutput> valve_;
    std::unique_ptr<ValveOutput> heater_;
    const PortKind portKind_;
    const StoredCalibration calibration_;  // read once, at start
    const std::string portPath_;
    OperatorProblems problems_;
    TerminationSignals terminationSignals_;
    StatusReport status_;
    DesktopNotifier notifier_;
    OperatorAlarm alarm_;
    AlsaSoundPlayer overheatSound_;
    OverheatAlarm overheatAlarm_;
    DephlegmatorWatch dephlegmatorWatch_;
    OperatorWindow window_;
    PrecisePeriodTimer periodTimer_;
    const WakeupLatencyLimit wakeupLatency_{kValveWakeupLatency};
    ValveDriver valveDriver_;
    HeaterPermit heaterPermit_;
    SensorPositionFile sensorPosition_;
    PhoneStopWatch phoneStop_;
    const LoadedSettings startSettings_;  // what the start found in the settings file
    OperatorSettings settings_;
    SensorFileFollower sensorFollower_;
    DephlegmatorReadingJudge readingJudge_;
    const std::filesystem::path flowFile_;
    CoolingWaterWatch coolingWater_;
    QTimer coolingLooks_;
    const std::filesystem::path pressureFile_;
    RefusalOnce pressureRefusal_;
    PressureCorrector pressure_;
    ThresholdCorrection correction_;        // of the last boundary
    ThresholdCorrection loggedCorrection_;  // the last one the log was told of
    std::function<long long()> utcNow_ = [] { return static_cast<long long>(std::time(nullptr)); };
    PeriodTicker ticker_;
    ProgramWiring program_;
    SleepGuard sleepGuard_;
    std::unique_ptr<DestroyedWindowWatch> windowWatch_;  // from the window's showing on
    bool shutDown_ = false;
    bool lastSaveFailed_ = false;
};

}  // namespace otbor
