#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "controller/pulse_timer.h"
#include "devices/sound_player.h"
#include "devices/valve_output.h"

namespace otbor::testing {

// Records every byte written; fails every write once `failing` is set.
class RecordingValve : public ValveOutput {
public:
    bool Write(std::uint8_t value) override {
        if (failing) return false;
        writes.push_back(value);
        return true;
    }
    bool IsOpen() const override { return !failing; }
    std::string Problem() const override { return failing ? "порт отказал" : ""; }

    std::vector<std::uint8_t> writes;
    bool failing = false;
};

class RecordingSound : public SoundPlayer {
public:
    void Play(const std::filesystem::path& wavFile) override { played.push_back(wavFile); }
    void Stop() override {}
    std::vector<std::filesystem::path> played;
};

// A sound played synchronously, as a player that holds its caller would: each Play
// moves the test's clock (milliseconds in `now`) on by the sound's length.
class HoldingSound : public SoundPlayer {
public:
    HoldingSound(long& now, long lengthMs) : now_(now), length_(lengthMs) {}
    void Play(const std::filesystem::path&) override { now_ += length_; }
    void Stop() override {}

private:
    long& now_;
    const long length_;
};

// A pulse timer that never runs by itself: tests look at its state and call the
// pulse end themselves.
class ManualPulseTimer : public PulseTimer {
public:
    void SetInterval(int milliseconds) override { interval = milliseconds; }
    int Interval() const override { return interval; }
    void Enable() override {
        enabled = true;
        ++starts;
    }
    void Disable() override { enabled = false; }

    // Whether a real timer in this state would expire.
    bool WouldExpire() const { return enabled && interval > 0; }

    int interval = 0;
    bool enabled = true;
    int starts = 0;
};

}  // namespace otbor::testing
