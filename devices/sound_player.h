#pragma once

#include <filesystem>

namespace otbor {

// Plays the alarm sound without holding the caller: Play starts the sound and returns
// at once. While a sound is still playing, Play does nothing: the sound is neither
// doubled nor started again, so a sound longer than the period repeats only after it
// has ended. Stop ends a sound in progress at once and does nothing when none plays.
// A file that cannot be played gives a short default sound; without a sound device
// nothing is heard and nothing waits.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const std::filesystem::path& wavFile) = 0;
    virtual void Stop() = 0;
};

}  // namespace otbor
