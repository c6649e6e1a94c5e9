#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/heater_permit.h"
#include "app/operator_problems.h"
#include "common/status_file.h"
#include "controller/control_state.h"
#include "controller/dephlegmator_watch.h"
#include "controller/evaluate_cycle.h"
#include "controller/period_tick.h"
#include "devices/alsa_sound_player.h"
#include "program/run_program.h"
#include "storage/log_event.h"
#include "window/operator_window.h"

namespace otbor {

class ProgramSettingsWindow;

// The run program wired to otbor: fed by the period tick, shown in the window's frame
// «Прогон», its settings page, its record kept for a restart in run-program.txt, its
// stages told in the log (`stage` events), the strip and the desktop (a jar change red,
// with «Ёмкость сменена» beside it and a sound; a pause and the run's end yellow) and so
// on the phone. At «Конец» it withdraws the heating permit; it never gives it.
class ProgramWiring : public QObject {
    Q_OBJECT

public:
    // What the program reaches of the session.
    struct Links {
        ControlState& state;
        PeriodTicker& ticker;
        OperatorProblems& problems;
        OperatorWindow& window;
        HeaterPermit& heater;
        std::filesystem::path directory;
        std::filesystem::path jarSound;  // played when a jar change waits
        std::function<void(LogEventKind, const std::string&)> logEvent;
        std::function<void(const program::ProgramSettings&)> saveSettings;
        // A fresh, plausible barometer reading, hPa; none without one.
        std::function<std::optional<double>()> pressure;
    };

    ProgramWiring(Links links, const program::ProgramSettings& settings, const ValveFlow& flow,
                  QObject* parent = nullptr);
    ~ProgramWiring() override;

    // A run kept from before the restart goes on, paused; said in the strip and the log.
    void RestoreKeptRun();

    // The tick's drivesTheValve: what the program gives the coming cycle.
    double DrivesTheValve(const CycleEvaluation& cycle, double lawOpenMs);
    // Around each period tick; at a boundary the record is kept.
    void BeforeTick();
    void AfterTick(bool boundary);

    // The take-off or the heating was stopped for safety, for `why` (a failing cooling,
    // the heating permit withdrawn whatever withdrew it, the phone's stop, a sleep
    // coming): the run pauses and goes on only when the operator resumes it. At its own
    // «Конец», which withdraws the permit itself, there is nothing to pause.
    void SafetyStop(const std::string& why);
    // The program ends: what the run has come to is kept.
    void Keep();

    void AddTo(StatusSnapshot& snapshot) const;

private:
    void Connect();
    void StartAt(int point);
    void Refused(const std::optional<std::string>& refusal);
    // Whether it saved or removed the run's record for what it told.
    bool Tell();
    void StageStarted(const program::Told& told);
    void AskForTheJar();
    void ShowFrame();
    void ShowSettings();

    Links links_;
    program::RunProgram program_;
    AlsaSoundPlayer jarSound_;
    int periodsSinceJarSound_ = 0;
    std::unique_ptr<ProgramSettingsWindow> settingsWindow_;
};

}  // namespace otbor
