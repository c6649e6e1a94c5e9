#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "column/column_model.h"
#include "column/flow_meter_pulses.h"
#include "controller/control_state.h"
#include "controller/cooling_water_watch.h"
#include "controller/dephlegmator_reading_judge.h"
#include "controller/dephlegmator_watch.h"
#include "controller/period_tick.h"
#include "controller/pressure_correction.h"
#include "controller/sensor_file_follower.h"
#include "devices/sound_player.h"
#include "logger/flow_meter.h"
#include "program/run_program.h"
#include "storage/settings_file.h"

namespace otbor::sim {

// The controller's own period tick, cycle evaluation and log writer on a fake clock:
// each period the sensor file gets the logger's lines, the tick runs and its pulse ends
// on the fake clock, without waiting. The records go into Log() instead of a file, so that days
// of running take seconds. As the program's session does, the controller looks at the
// sensor file's new lines (each dephlegmator reading judged) and at a flow meter's file,
// once one is wired, every 500 ms between the ticks and before each.
class FastController {
public:
    // `flow` is the valve's flow the controller counts with, the standard one unless a
    // calibration gives another.
    explicit FastController(const std::filesystem::path& sensorFile, const ValveFlow& flow = {});
    ~FastController();

    // One period with one logger line of these readings; a reading of 0 or below is a
    // missing sensor (a blank field), and both at 0 write no line at all.
    void Period(double dephlegmator, double packing);

    // One period against the column: the valve opens and closes the model's valve at
    // the fake clock's times, and the logger writes the model's sensors every 2 s
    // unless it is silent (the third channel only when the column has a still sensor).
    void Period(column::ColumnModel& column, bool loggerSilent = false);

    // From now on each period's pulse is what `decide` makes of the law's (both in ms),
    // and the column's valve opens for that; the controller still counts its own.
    void DecidePulses(std::function<int(int lawMs)> decide) { decide_ = std::move(decide); }

    // From now on the law corrects the packing threshold for the column's pressure, as
    // otbor does with a barometer's pressure file: a fresh reading of the model's pressure
    // every period, the first one the reference unless `reference` is given.
    void CorrectForPressure(std::optional<double> reference = std::nullopt) { pressure_.emplace(reference); }

    // From now on `program` drives the valve as otbor's session wires it: fed every
    // period before the tick and every boundary with what it saw (the still's reading
    // included, and the pressure where the law corrects for it), paused wherever the
    // take-off is cut for the cooling or the heating permit is withdrawn.
    void DriveWith(program::RunProgram& program) { program_ = &program; }

    // After a command to the program (a start, a jar confirmed), as the session does: the
    // valve closed at once where the program now holds it closed.
    void CloseWhereTheProgramHolds();

    // «Ждать прогрева колонны», unticked until this ticks it.
    void WaitForWarmUp(bool wait) { waitForWarmUp_ = wait; }

    // A heater output wired, its permit given at the start: withdrawn as the program
    // withdraws it, at a boundary whose dephlegmator average is above its threshold, after
    // two boundaries without a valid dephlegmator reading, at a reading that shows an
    // overheating and when the cooling water stops, and withdrawn it stays. The column's
    // heating follows the permit, and the take-off is held closed from the withdrawal on,
    // as the program holds it.
    void WireHeater() { heaterWired_ = true; }

    // The same, but otbor starts without the permit, as it does, and the operator gives it
    // at once, as the demo asks: the take-off is held from the start until a boundary
    // finds the packing near its threshold.
    void WireHeaterGivenAfterTheStart() {
        WireHeater();
        ticker_.HoldForHeating();
    }

    // The permit withdrawn between two ticks, as the operator's untick withdraws it: the
    // take-off is held closed from then on, as the program holds it.
    void WithdrawHeaterPermit();

    // A flow meter on the column's cooling water, as otbor-logger --flow counts it (its
    // pulses, the last second's flow written twice a second beside the sensor file),
    // which the controller's looks read between the writes.
    void WireFlowMeter();

    // The fake clock's time of the boundary that raised the overheating alarm (the
    // notification goes out from there), and of the one that withdrew the heater's permit.
    std::optional<std::chrono::microseconds> OverheatToldAt() const { return overheatToldAt_; }
    std::optional<std::chrono::microseconds> HeaterWithdrawnAt() const { return heaterWithdrawnAt_; }
    // The first look that found the cooling water stopped.
    std::optional<std::chrono::microseconds> WaterStoppedAt() const { return waterStoppedAt_; }

    // The program closes: its last save.
    void Close() { Save(); }

    ControlState& State() { return state_; }
    const ControlState& State() const { return state_; }
    const PeriodTicker& Ticker() const { return ticker_; }
    const std::string& Log() const { return log_; }

    // The open time set at the last cycle boundary, ms.
    int OpenTime() const;

    // The length of the pulse the last period gave the column's valve, ms (0: none).
    int PulseLength() const { return pulseMs_; }

private:
    class ColumnValve;
    class NoSound;

    void Save();
    double PackingThresholdShift();
    long long UtcSeconds() const;
    void WriteLoggerLine(double dephlegmator, double packing, double third);
    void LookAtCooling();
    void JudgeNewReadings();
    void JudgeCooling();
    void CutForCooling(const std::string& why);
    void PauseTheProgram(const std::string& why);
    void RunPulseAndLines(column::ColumnModel& column, std::chrono::microseconds periodEnd, bool loggerSilent);
    void FlowStep(column::ColumnModel& column);
    void LookAtCoolingWater();

    std::filesystem::path sensorFile_;
    std::chrono::microseconds now_{0};
    std::chrono::microseconds nextLoggerLine_{0};
    std::chrono::microseconds nextLook_;
    column::ColumnModel* column_ = nullptr;  // the one the valve reaches, while a period runs
    bool waitForWarmUp_ = false;
    std::optional<PressureCorrector> pressure_;  // nothing: no barometer
    std::optional<double> hPa_;                  // its last reading
    program::RunProgram* program_ = nullptr;
    std::function<int(int)> decide_;
    ControlState state_;
    std::unique_ptr<ValvePulses> valve_;
    int pulseMs_ = 0;  // given by the tick of this period
    bool pulseWaiting_ = false;  // given by this period's tick, not yet begun
    std::optional<std::chrono::microseconds> pulseEnd_;  // of the pulse on
    std::unique_ptr<SoundPlayer> sound_;
    PeriodTicker ticker_;
    DephlegmatorWatch watch_;
    SensorFileFollower follower_;
    DephlegmatorReadingJudge judge_;
    bool heaterWired_ = false;
    std::optional<std::chrono::microseconds> overheatToldAt_;
    std::optional<std::chrono::microseconds> heaterWithdrawnAt_;
    // The flow meter, once wired, and the controller's watch of its file.
    struct FlowMeter {
        column::FlowMeterPulses pulses;
        logger::FlowMeter meter;
        std::filesystem::path file;
    };
    std::optional<FlowMeter> flowMeter_;
    CoolingWaterWatch water_{OperatorSettings{}.coolingWaterMinimum};
    std::chrono::microseconds nextFlowStep_{0};
    std::optional<std::chrono::microseconds> waterStoppedAt_;
    std::string log_;
};

}  // namespace otbor::sim
