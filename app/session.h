#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/operator_problems.h"
#include "app/termination_signals.h"
#include "controller/control_state.h"
#include "controller/period_tick.h"
#include "devices/alsa_sound_player.h"
#include "devices/valve_output.h"
#include "window/operator_window.h"
#include "window/precise_period_timer.h"
#include "window/precise_pulse_timer.h"

namespace otbor {

// The running program: the state, its window, the two timers, the devices and the
// files, wired together on the one event-loop thread.
class Session : public QObject {
    Q_OBJECT

public:
    // `programStart` is the moment the trace output counts its times from.
    Session(const Options& options, std::chrono::steady_clock::time_point programStart,
            QObject* parent = nullptr);
    ~Session() override;

    // Restores the state file, or creates it at once when it cannot be read, and then
    // shows the window. Nothing that fails here is reported: the window opens anyway.
    void Start();

    OperatorWindow& Window() { return window_; }
    OperatorProblems& Problems() { return problems_; }

    // What the period timer runs; tests call it to drive time by hand.
    void RunPeriodTick();

    // Shuts the valve if a pulse is on and saves, once, however the program ends.
    void ShutDown();

private:
    void OnPulseTimer();
    void SaveAndReport();
    void ShowProblems();

    const std::filesystem::path workingDirectory_;
    ControlState state_;
    std::unique_ptr<ValveOutput> valve_;
    const bool simulated_;
    AlsaSoundPlayer sound_;
    OperatorWindow window_;
    PrecisePeriodTimer periodTimer_;
    PrecisePulseTimer pulseTimer_;
    PeriodTicker ticker_;
    TerminationSignals terminationSignals_;
    OperatorProblems problems_;
    bool shutDown_ = false;
};

}  // namespace otbor
