#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "controller/control_state.h"
#include "controller/sensor_file_reader.h"
#include "controller/sensor_position_store.h"
#include "controller/sensor_report.h"
#include "controller/valve_flow.h"
#include "devices/sound_player.h"
#include "devices/valve_pulses.h"

namespace otbor {

// What the period tick reaches outside the state: the valve's pulses, the alarm sound,
// the save, and the two files it reads.
struct TickWiring {
    ValvePulses& valve;
    SoundPlayer& sound;
    std::function<void()> saveAndLog;
    std::filesystem::path sensorFile;
    std::filesystem::path alarmSound;
    // Where the read position of a sensor file that cannot be deleted outlasts the
    // program; without it, the position lasts as long as the ticker.
    SensorPositionStore* sensorPosition = nullptr;
    // What the valve delivers for a pulse: the standard flow unless it was calibrated.
    ValveFlow flow{};
};

// The controller's main loop: the period timer calls PeriodTick every 2500 ms, and each
// tick gives the valve its pulse of `otkr` ms (whose end the valve's timing keeps) or,
// with an open time of 0, the closed level.
//
// Volumes and rates count the pulse the valve is really given: nothing from a start
// until the first cycle boundary has set it, and of a pulse cut short by CloseValve()
// only what the valve delivered until it closed.
//
// A damaged state file can restore texts that are not numbers, or a `cikl` of 0. A
// reading that fails counts as 0 and a division by zero gives 0, so a tick never
// stops and never shows anything but a number.
class PeriodTicker {
public:
    PeriodTicker(ControlState& state, TickWiring wiring);

    // The tick of the period that starts at `periodStart`, which may lie a little ahead:
    // the valve's pulse, or its closed level, is written then.
    void PeriodTick(ValvePulses::Clock::time_point periodStart = ValvePulses::Clock::now());

    // Closes the valve at once (the program ends, the computer sleeps) and takes back a
    // pulse not yet started. When that cuts the period's pulse short, the period's
    // volumes are counted again with what the valve delivered until it closed.
    void CloseValve();

    // Goes on as after a start (for example after the computer has slept): the valve is
    // closed and gets no pulse, and `otkr` shows 0, until the next cycle boundary has
    // judged the column afresh.
    void HoldPulsesUntilBoundary();

    // The pulse each period is given, whole milliseconds; 0 until a boundary sets one.
    int PulseLength() const { return pulseLength_; }

    // What the last cycle boundary found in the sensor file; nothing before the first.
    const std::optional<SensorReport>& LastSensorReport() const { return lastSensorReport_; }

    // Whether the next PeriodTick closes a cycle.
    bool IsCycleBoundary() const;

private:
    // The volume texts of the period before and after the tick counted them.
    struct PeriodVolumes {
        std::string ml, mlcikl, volu;
    };

    void SetCycleOpenTime();
    void GivePulse(ValvePulses::Clock::time_point periodStart);
    void SaveCycle(const std::optional<KeptSensorFile>& keptBefore);
    void KeepSensorPosition(const std::optional<KeptSensorFile>& before, SensorReport& report);
    void CountPeriod();
    void AccountVolumes();
    void SetRates(double periodVolume);
    void RunAlarm();
    void RecountCutPulse(double deliveredMs);
    double VolumeOfPulse(double milliseconds) const;

    ControlState& state_;
    TickWiring wiring_;
    int pulseLength_ = 0;
    std::optional<PeriodVolumes> before_, counted_;  // of the last tick
    std::optional<KeptSensorFile> keptSensorFile_;
    bool sensorPositionUnsaved_ = false;
    std::optional<SensorReport> lastSensorReport_;
};

}  // namespace otbor
