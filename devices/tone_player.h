#pragma once

#include "devices/sound_samples.h"

namespace otbor {

// Plays a sound the program makes itself as SoundPlayer plays a file: PlayTone returns
// at once, does nothing while a sound still plays, and Stop cuts a sound at once.
class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    virtual void PlayTone(const SoundSamples& tone) = 0;
    virtual void Stop() = 0;
};

}  // namespace otbor
