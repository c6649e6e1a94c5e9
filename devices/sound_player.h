#pragma once

#include <filesystem>

namespace otbor {

// Plays the alarm sound synchronously: Play returns once the sound has finished.
// A file that cannot be played gives a short default sound; no sound device at
// all makes Play return within the sound's length and a second.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const std::filesystem::path& wavFile) = 0;
};

}  // namespace otbor
