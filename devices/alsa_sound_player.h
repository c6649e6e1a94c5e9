#pragma once

#include <filesystem>

#include "devices/sound_player.h"

namespace otbor {

// Plays through ALSA's "default" device, opened for one sound and closed again, and
// returns once the sound has been played out (at most its first minute). A file that
// is missing or cannot be decoded gives the default tone. Without a sound device Play
// returns at once; a device that stops taking samples is given up on one second after
// the sound should have ended. Play reports nothing: the tick goes on whatever the
// sound device does.
class AlsaSoundPlayer : public SoundPlayer {
public:
    // Silences the sound library's own error printing for the whole process.
    AlsaSoundPlayer();

    void Play(const std::filesystem::path& wavFile) override;
};

}  // namespace otbor
