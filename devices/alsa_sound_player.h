#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <variant>

#include "devices/sound_player.h"
#include "devices/tone_player.h"

namespace otbor {

// What became of a sound, or of a check of the device, once it is over. A sound cut by
// Stop has no outcome.
enum class SoundOutcome {
    kPlayed,  // the device took it whole
    kSilent,  // nothing could play: the device cannot be opened or takes no samples,
              // and the default tone fared no better
};

// How long after a sound's own length (or a check's) a working device has told its
// outcome: a PulseAudio null sink that has been idle takes up to two seconds to start a
// stream. No outcome by then means the sound server has stopped answering.
inline constexpr std::chrono::seconds kOutcomeDelayLimit{5};

// Plays through ALSA's "default" device in a thread of its own, so that neither the
// period tick nor the window ever waits for the sound. The device is opened for one
// sound and closed again; a sound plays for at most its first minute. A file that is
// missing, cannot be decoded or is refused by the device gives the default tone. A
// device that stops taking samples is given up on a few seconds after the sound should
// have ended. The tick goes on whatever the sound device does; what became of each
// sound is told afterwards, on the sound thread.
//
// The thread never spins: it sleeps in poll() on the device and on a stop signal. It
// runs at the ordinary scheduling class even when the program was started real-time,
// since sound output has no business pre-empting the valve timing.
class AlsaSoundPlayer : public SoundPlayer, public TonePlayer {
public:
    // Silences the sound library's own error printing for the whole process.
    // `onOutcome` is called on the sound thread, never after the player has gone;
    // it must return at once and must not call the player.
    explicit AlsaSoundPlayer(std::function<void(SoundOutcome)> onOutcome = {});
    // Cuts a sound in progress and lets the thread end; never waits for the sound,
    // and gives up on a thread held inside the sound library after a moment.
    ~AlsaSoundPlayer() override;

    AlsaSoundPlayer(const AlsaSoundPlayer&) = delete;
    AlsaSoundPlayer& operator=(const AlsaSoundPlayer&) = delete;

    void Play(const std::filesystem::path& wavFile) override;
    void PlayTone(const SoundSamples& tone) override;
    void Stop() override;

    // Asks, without waiting, whether the device takes sound at all: a moment of silence
    // is played, and its outcome told as a sound's. A sound in progress answers instead.
    void Check();

    // From a Play that started a sound until that sound has ended or been cut.
    bool Playing() const;

private:
    struct Worker;  // what the thread shares with the player; outlives it if need be
    using Sound = std::variant<std::filesystem::path, SoundSamples>;

    void Start(Sound sound);

    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

}  // namespace otbor
