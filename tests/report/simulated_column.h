#pragma once

#include <filesystem>
#include <string>

#include "controller/control_state.h"
#include "controller/period_tick.h"
#include "tests/support/fake_devices.h"

namespace otbor::testing {

// The controller's own period tick, cycle evaluation and log writer driven without
// waiting: each period a logger line with the given readings goes into the sensor
// file, then the tick runs and gives its pulse. The records go into Log() instead of a
// file, so that days of running take seconds.
class SimulatedColumn {
public:
    explicit SimulatedColumn(const std::filesystem::path& sensorFile);

    // One period; a reading of 0 or below writes no line for that channel, as a logger
    // whose sensor is missing does, and both at 0 write no line at all.
    void Period(double dephlegmator, double packing);

    // The program closes: its last save.
    void Close() { Save(); }

    ControlState& State() { return state_; }
    const std::string& Log() const { return log_; }

    // The open time set at the last cycle boundary, ms.
    int OpenTime() const;

private:
    void Save();

    std::filesystem::path sensorFile_;
    ControlState state_;
    RecordingPulses pulses_;
    RecordingSound sound_;
    PeriodTicker ticker_;
    std::string log_;
    double secondsOfLogger_ = 0;
};

}  // namespace otbor::testing
