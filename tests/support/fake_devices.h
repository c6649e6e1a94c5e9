#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/sound_player.h"
#include "devices/tone_player.h"
#include "devices/valve_output.h"
#include "devices/valve_pulses.h"

namespace otbor::testing {

// A port that takes every write, or fails every write once `failing` is set; the
// valve's timing thread writes it while the test sets it.
class FakeValve : public ValveOutput {
public:
    bool Write(std::uint8_t) override { return !failing; }
    bool IsOpen() const override { return !failing; }
    std::string Problem() const override { return failing ? "порт отказал" : ""; }

    std::atomic<bool> failing = false;
};

class RecordingSound : public SoundPlayer {
public:
    void Play(const std::filesystem::path& wavFile) override { played.push_back(wavFile); }
    void Stop() override {}
    std::vector<std::filesystem::path> played;
};

// Every built-in tone asked for and every stop, one word each: "tone" and "stop".
class RecordingTone : public TonePlayer {
public:
    void PlayTone(const SoundSamples& tone) override {
        given.push_back("tone");
        lastTone = tone;
    }
    void Stop() override { given.push_back("stop"); }
    std::vector<std::string> given;
    SoundSamples lastTone;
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

// The valve's pulses as the controller gives them, one word each: "pulse 713" for a
// pulse of 713 ms, "closed" for a period's closed level, "close" for a close, "take
// back" for a pulse taken back before it started. A close says it cut a pulse to
// `cutMs` when that is set; a take-back finds a pulse when `waiting` says so.
class RecordingPulses : public ValvePulses {
public:
    void Pulse(Clock::time_point, Clock::duration length) override {
        given.push_back(
            "pulse " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(length).count()));
    }
    void HoldClosed(Clock::time_point) override { given.push_back("closed"); }
    bool TakeBackWaiting() override {
        given.push_back("take back");
        return std::exchange(waiting, false);
    }
    std::optional<Clock::duration> Close() override {
        given.push_back("close");
        if (!cutMs) return std::nullopt;
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::milli>(*std::exchange(cutMs, std::nullopt)));
    }

    std::vector<std::string> given;
    std::optional<double> cutMs;
    bool waiting = false;  // the last pulse given has not started yet
};

}  // namespace otbor::testing
