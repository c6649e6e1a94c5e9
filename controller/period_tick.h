#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "controller/control_state.h"
#include "controller/pulse_timer.h"
#include "controller/sensor_file_reader.h"
#include "controller/sensor_position_store.h"
#include "controller/sensor_report.h"
#include "devices/sound_player.h"
#include "devices/valve_output.h"

namespace otbor {

// What the period tick reaches outside the state: the valve, the alarm sound, the
// timer that ends each pulse, the save, and the two files it reads.
struct TickWiring {
    ValveOutput& valve;
    SoundPlayer& sound;
    PulseTimer& pulseTimer;
    std::function<void()> saveAndLog;
    std::filesystem::path sensorFile;
    std::filesystem::path alarmSound;
    // Runs the reading of the sensor file, which takes as long as the file is big, and
    // returns when it is done: in place, unless the loop's thread must not compute long.
    std::function<void(const std::function<void()>&)> runLongWork =
        [](const std::function<void()>& work) { work(); };
    // Where the read position of a sensor file that cannot be deleted outlasts the
    // program; without it, the position lasts as long as the ticker.
    SensorPositionStore* sensorPosition = nullptr;
};

// The controller's main loop: the period timer calls PeriodTick every 2500 ms and the
// pulse timer calls PulseEnd, so the valve opens for `otkr` ms in every period.
//
// Volumes and rates count the pulse the valve is really given, the pulse timer's
// interval: nothing from a start until the first cycle boundary has set it.
//
// A damaged state file can restore texts that are not numbers, or a `cikl` of 0. A
// reading that fails counts as 0 and a division by zero gives 0, so a tick never
// stops and never shows anything but a number.
class PeriodTicker {
public:
    PeriodTicker(ControlState& state, TickWiring wiring);

    void PeriodTick();
    void PulseEnd();

    // Closes the valve when the program ends in the middle of a pulse, so that a
    // stopped program never leaves the column draining; each tick does the same for a
    // pulse whose end is overdue.
    void CloseValveIfPulsing();

    // Goes on as after a start (for example after the computer has slept): the valve is
    // closed and gets no pulse, and `otkr` shows 0, until the next cycle boundary has
    // judged the column afresh.
    void HoldPulsesUntilBoundary();

    bool PulseInProgress() const { return pulseInProgress_; }

    // What the last cycle boundary found in the sensor file; nothing before the first.
    const std::optional<SensorReport>& LastSensorReport() const { return lastSensorReport_; }

    // Whether the next PeriodTick closes a cycle.
    bool IsCycleBoundary() const;

private:
    void CloseCycle();
    void KeepSensorPosition(const std::optional<KeptSensorFile>& before, SensorReport& report);
    void CountPeriod();
    void AccountVolumes();
    void RunAlarm();
    void StartPulse();
    double VolumePerPeriod() const;

    ControlState& state_;
    TickWiring wiring_;
    bool pulseInProgress_ = false;
    std::optional<KeptSensorFile> keptSensorFile_;
    bool sensorPositionUnsaved_ = false;
    std::optional<SensorReport> lastSensorReport_;
};

}  // namespace otbor
