#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/control_state.h"
#include "controller/evaluate_cycle.h"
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
    // «Ждать прогрева колонны»: while a boundary finds the packing far below its
    // threshold, the coming cycle's open time is 0. Never without it.
    std::function<bool()> waitForWarmUp = {};
    // Asked at each boundary: how far the air's pressure moves the packing threshold, °C.
    // None without a barometer.
    std::function<double()> packingThresholdShift = {};
    // With a heater output: whether its permit is given now. Nothing boils while it is
    // not, so the take-off is held closed (see PeriodTicker::HoldForHeating). None
    // without a heater output.
    std::function<bool()> heatingPermitted = {};
    // What drives the valve besides the law (a run program): told each boundary's
    // evaluation and the law's open time for the coming cycle (ms, after the warm-up
    // wait), it gives the cycle's open time. Whatever it gives, a cycle that cannot judge
    // the column, whose dephlegmator is too warm or that is held for the heating stays
    // shut. None: the law alone.
    std::function<double(const CycleEvaluation& cycle, double lawOpenTime)> drivesTheValve = {};
    // Asked at each boundary: while the cooling fails, the coming cycle's open time is 0,
    // as the warm-up wait writes it. Never without it.
    std::function<bool()> holdTakeOff = {};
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

    // Takes what the sensor file holds at a start as read, before the first period:
    // the first boundary then judges the column by this run's readings alone.
    ReadingsBeforeStart DropReadingsBeforeStart();

    // Whether the last boundary held the valve closed while the column warms.
    bool HeldForWarmUp() const { return heldForWarmUp_; }

    // The heating permit is not given (withdrawn just now, or not yet given since the
    // start): from this very period on no pulse opens, `otkr` shows 0 and nothing is
    // counted; a pulse already open ends at its length, and one not yet started is taken
    // back and uncounted. The hold lasts until a boundary finds the permit given and the
    // packing near its threshold, as the warm-up wait judges it, whether or not the wait
    // is ticked. Every tick asks the permit too. Nothing without a heater output.
    void HoldForHeating();

    // Whether the take-off is held closed for the heating.
    bool HeldForHeating() const { return heldForHeating_; }

    // Whether the coming cycle is shut whatever drives the valve: held for the heating
    // (from the moment the hold begins), for a failing cooling, or because the last
    // boundary could not judge the column or found the dephlegmator too warm. A driver
    // asked at a boundary already sees that boundary's.
    bool HeldShut() const { return heldShut_; }

    // The pulse each period is given, whole milliseconds; 0 until a boundary sets one.
    int PulseLength() const { return pulseLength_; }

    // What the valve delivered in the period of the last tick, ml: its pulse as counted,
    // or what it delivered until CloseValve() cut it.
    double LastPeriodVolume() const { return lastPeriodVolume_; }

    // What the last cycle boundary found in the sensor file; nothing before the first.
    const std::optional<SensorReport>& LastSensorReport() const { return lastSensorReport_; }

    // Whether the next PeriodTick closes a cycle.
    bool IsCycleBoundary() const;

private:
    // A volume text the tick counted the period's pulse into: as it found it and as it
    // left it.
    struct CountedVolume {
        std::string ControlState::*text;
        std::string before, counted;
    };

    void SetCycleOpenTime();
    bool HeatingPermitted() const;
    void KeepHeldForHeating();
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
    std::vector<CountedVolume> counted_;  // by the last tick
    std::optional<KeptSensorFile> keptSensorFile_;
    bool sensorPositionUnsaved_ = false;
    std::optional<SensorReport> lastSensorReport_;
    bool heldForWarmUp_ = false;
    bool heldForHeating_ = false;
    bool heldShut_ = false;
    double lastPeriodVolume_ = 0;
};

}  // namespace otbor
