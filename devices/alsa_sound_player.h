#pragma once

#include <filesystem>
#include <memory>
#include <thread>

#include "devices/sound_player.h"

namespace otbor {

// Plays through ALSA's "default" device in a thread of its own, so that neither the
// period tick nor the window ever waits for the sound. The device is opened for one
// sound and closed again; a sound plays for at most its first minute. A file that is
// missing or cannot be decoded gives the default tone. Without a sound device the
// sound is simply not heard; a device that stops taking samples is given up on a few
// seconds after the sound should have ended. Nothing is reported: the tick goes on
// whatever the sound device does.
//
// The thread never spins: it sleeps in poll() on the device and on a stop signal. It
// runs at the ordinary scheduling class even when the program was started real-time,
// since sound output has no business pre-empting the valve timing.
class AlsaSoundPlayer : public SoundPlayer {
public:
    // Silences the sound library's own error printing for the whole process.
    AlsaSoundPlayer();
    // Cuts a sound in progress and lets the thread end; never waits for the sound,
    // and gives up on a thread held inside the sound library after a moment.
    ~AlsaSoundPlayer() override;

    AlsaSoundPlayer(const AlsaSoundPlayer&) = delete;
    AlsaSoundPlayer& operator=(const AlsaSoundPlayer&) = delete;

    void Play(const std::filesystem::path& wavFile) override;
    void Stop() override;

    // From a Play that started a sound until that sound has ended or been cut.
    bool Playing() const;

private:
    struct Worker;  // what the thread shares with the player; outlives it if need be

    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

}  // namespace otbor
