#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace otbor {

// A sound ready for the audio device: 16-bit samples, channels interleaved.
struct SoundSamples {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> interleaved;

    std::size_t Frames() const;
    std::chrono::microseconds Length() const;
};

// Sounds longer than this are cut short: a long file must not fill the memory, and
// since the alarm starts again only once its sound has ended, it comes round at least
// once a minute.
inline constexpr std::chrono::seconds kLongestSound{60};

// The file's sound, in any format the sound file library reads (WAV of any common
// sample width, mono or stereo, any rate); nullopt when it is missing, is not a
// regular file, cannot be decoded or holds no samples.
std::optional<SoundSamples> DecodeSoundFile(const std::filesystem::path& file);

// The short beep played instead of a sound file that cannot be played.
SoundSamples DefaultTone();

// The overheating's own sound, which no sound file can be mistaken for: a two-note
// siren, high and low three times over, one and a half seconds.
SoundSamples OverheatTone();

}  // namespace otbor
