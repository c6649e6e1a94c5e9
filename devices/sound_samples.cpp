#include "devices/sound_samples.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <sndfile.h>

#include "common/small_file.h"

namespace otbor {
namespace {

constexpr sf_count_t kChunkFrames = 4096;

constexpr int kToneRate = 44100;
constexpr double kToneFadeSeconds = 0.01;  // softens the clicks at both ends
// The peak is about 13107, well inside the 16-bit range, so the rounded samples cannot overflow.
constexpr double kToneAmplitude = 0.4 * 32767.0;

constexpr double kDefaultToneHertz = 880.0;
constexpr double kDefaultToneSeconds = 0.3;

constexpr double kSirenHighHertz = 988.0;  // B5
constexpr double kSirenLowHertz = 659.0;   // E5
constexpr double kSirenNoteSeconds = 0.25;
constexpr int kSirenRounds = 3;

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// Reads chunk by chunk rather than trusting the frame count in the header, which a
// damaged file may overstate.
std::vector<std::int16_t> ReadSamples(SNDFILE* file, const SF_INFO& info) {
    // Widened before multiplying; at 44100 Hz the limit is 2,646,000 frames.
    const sf_count_t maxFrames = sf_count_t{info.samplerate} * kLongestSound.count();
    std::vector<std::int16_t> samples;
    sf_count_t frames = 0;
    while (frames < maxFrames) {
        const sf_count_t wanted = std::min(kChunkFrames, maxFrames - frames);
        // Room is made before each read. For a stereo file of 5000 frames the reads give 4096, 904
        // and 0, and the buffer has then grown to 18192 samples.
        samples.resize(static_cast<std::size_t>((frames + wanted) * info.channels));
        const sf_count_t got = sf_readf_short(file, samples.data() + frames * info.channels,
                                              wanted);
        // Zero is the end of the data; what was read before it is kept.
        if (got <= 0) break;
        frames += got;
    }
    // Cuts off the room that the last read did not fill: 10000 samples remain in the stereo
    // example.
    samples.resize(static_cast<std::size_t>(frames * info.channels));
    return samples;
}

// A sine note of the tone's rate, faded in and out, after what `tone` holds.
void AppendNote(SoundSamples& tone, double hertz, double seconds) {
    const int frames = static_cast<int>(kToneRate * seconds);
    const int fadeFrames = static_cast<int>(kToneRate * kToneFadeSeconds);
    tone.interleaved.reserve(tone.interleaved.size() + static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        // Rises from 0 over the first 441 frames and falls over the last 441. Each note's wave
        // starts afresh at phase 0, so the fades also smooth the joint between two notes.
        const double fade =
            std::min({1.0, double(i) / fadeFrames, double(frames - i) / fadeFrames});
        const double wave = std::sin(2.0 * std::numbers::pi * hertz * i / kToneRate);
        tone.interleaved.push_back(
            static_cast<std::int16_t>(std::lround(kToneAmplitude * fade * wave)));
    }
}

}  // namespace

std::size_t SoundSamples::Frames() const {
    // A default-made SoundSamples has 0 channels, which must not be divided by.
    return channels > 0 ? interleaved.size() / static_cast<std::size_t>(channels) : 0;
}

std::chrono::microseconds SoundSamples::Length() const {
    if (rate <= 0) return {};
    // Multiplied in 64 bits before dividing, to keep the fraction of a second: 13230 frames at
    // 44100 Hz give 300000 microseconds.
    return std::chrono::microseconds(static_cast<std::int64_t>(Frames()) * 1'000'000 / rate);
}

std::optional<SoundSamples> DecodeSoundFile(const std::filesystem::path& file) {
    // A FIFO or a device under the sound's name would block the read forever, also one
    // put there after a look at the name: the file looked at is the file read.
    const RegularFile opened = OpenRegularFile(file, Links::kFollow);
    if (opened.outcome != FileOutcome::kRead) return std::nullopt;

    SF_INFO info{};
    // The library closes the descriptor, whether it opens the sound or not.
    const SoundFile sound(sf_open_fd(opened.descriptor, SFM_READ, &info, SF_TRUE));
    if (!sound || info.samplerate <= 0 || info.channels <= 0) return std::nullopt;

    SoundSamples samples{info.samplerate, info.channels, ReadSamples(sound.get(), info)};
    if (samples.interleaved.empty()) return std::nullopt;
    return samples;
}

SoundSamples DefaultTone() {
    SoundSamples tone{kToneRate, 1, {}};
    AppendNote(tone, kDefaultToneHertz, kDefaultToneSeconds);
    return tone;
}

SoundSamples OverheatTone() {
    SoundSamples siren{kToneRate, 1, {}};
    // Three rounds of two notes, 11025 frames each, make 66150 frames.
    for (int round = 0; round < kSirenRounds; ++round) {
        AppendNote(siren, kSirenHighHertz, kSirenNoteSeconds);
        AppendNote(siren, kSirenLowHertz, kSirenNoteSeconds);
    }
    return siren;
}

}  // namespace otbor
